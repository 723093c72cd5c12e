#include "ConfigCheck.h"

#include "orva3/UtilityFile.h"

namespace {
constexpr int PORT_MAX = 65535;
}

std::string checkConfig(const DataConfig& settings)
{
    const int port = settings.getPort();
    if (port < 1 || port > PORT_MAX) return "ポートには1から65535までの数値を指定して下さい。";
    const std::string root = settings.getRootDir();
    if (root.empty() || !orva3::UtilityFile::hasDrive(root) || orva3::UtilityFile::isRelative(root))
        return "ルートディレクトリには/から始まる絶対パスを指定して下さい。";
    if (settings.getControlTimeout() < 1)
        return "制御コネクションタイムアウト(秒)には1以上の数値を指定して下さい。";
    if (settings.getDataTimeout() < 1)
        return "データコネクションタイムアウト(秒)には1以上の数値を指定して下さい。";
    if (settings.getUserNumber() < 1) return "最大接続数には1以上の数値を指定して下さい。";
    return std::string();
}
