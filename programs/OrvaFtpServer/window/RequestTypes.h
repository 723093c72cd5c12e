#pragma once
// The labels of a failure rule's request kind (requestType 0 to 7) and reply
// mode (responseType 0 and 1), in value order: the rule list shows them and
// the rule dialog offers them.
namespace RequestTypes {

inline constexpr const char* REQUEST_LABELS[] = {"接続",   "ログイン",       "ファイル受信", "ファイル送信",
                                                 "削除", "ファイル名変更", "ログアウト",   "それ以外"};
inline constexpr const char* RESPONSE_LABELS[] = {"応答する", "応答しない"};

}  // namespace RequestTypes
