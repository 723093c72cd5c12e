/*
 * Checks the page's values in a fixed order and returns the message for the first one refused, so
 * a later mistake shows only after the earlier ones are mended.
 */
#include "NetworkPageCheck.h"

#include "../records/NetworkCheck.h"
#include "orva3/UtilityFormat.h"

std::string checkNetwork(const DataNetwork& source, int mainPort)
{
    const DataNetwork settings(source);  // one consistent copy
    const int first = settings.getPassivePortFirst();
    const int last = settings.getPassivePortLast();
    if (!NetworkCheck::isPort(first) || !NetworkCheck::isPort(last))
        return "パッシブポート範囲には1から65535までの数値を指定して下さい。";
    // Equal ends are allowed: 50000 to 50000 is a range of one port.
    if (first > last) return "パッシブポート範囲の開始には終了以下のポートを指定して下さい。";
    if (!NetworkCheck::isPassiveAddress(settings.getPassiveAddress()))
        return "パッシブ応答のアドレスには空欄またはIPv4アドレス（例：203.0.113.7）を指定して下さい。";
    const struct {
        int value;
        const char* text;
    } limits[] = {
        {settings.getDownloadLimit(), "ダウンロードの速度制限には0から4194303までの数値を指定して下さい。"},
        {settings.getUploadLimit(), "アップロードの速度制限には0から4194303までの数値を指定して下さい。"},
        {settings.getServerLimit(), "サーバ全体の速度制限には0から4194303までの数値を指定して下さい。"},
    };
    // Tried in the table's order, each limit with its own message.
    for (const auto& limit : limits)
        if (!NetworkCheck::isLimit(limit.value)) return limit.text;
    const int implicitPort = settings.getImplicitTlsPort();
    if (!NetworkCheck::isPort(implicitPort)) return "暗黙のFTPSのポートには1から65535までの数値を指定して下さい。";
    // The port's range is checked even while implicit FTPS is off, but a clash with the main port
    // matters only while it is on.
    if (settings.isImplicitTlsEnabled() && implicitPort == mainPort)
        return orva3::UtilityFormat::format("暗黙のFTPSのポートにはサーバのポート(%d)と異なる番号を指定して下さい。",
                                            mainPort);
    return std::string();
}
