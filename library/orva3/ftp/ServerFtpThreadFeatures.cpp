// FEAT and HELP, both read from the command table, so that neither can
// drift from what the session serves. FEAT: the extensions beyond RFC 959,
// one per line behind a blank, between "211-Extensions supported:" and
// "211 End"; HELP: the words of the commands served, in columns.
#include "orva3/ftp/ServerFtpThread.h"

#include <algorithm>

#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/ResponseFtpLines.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// HELP's columns: four blanks in, then eight bytes a word.
const char* const HELP_INDENT = "    ";
constexpr std::size_t HELP_COLUMN_WIDTH = 8;

}  // namespace

int ServerFtpThread::responseFeat() {
    // Asked before a login as well: a client decides how to log in by it.
    // The rows' own lines in order of their text; the TLS commands' and
    // what a layer above adds after them (addFeatures). A line that promises
    // what the storage cannot do (REST STREAM, for an account whose storage
    // cannot resume an upload) is left out once that storage is the
    // session's.
    std::vector<std::string> features;
    for (const ServerFtpCommand& row : commandTable()) {
        if (row.feature != nullptr && (row.needs & ServerFtpCommand::NEEDS_TLS_OFFERED) == 0 && storageOffers(row)) {
            features.push_back(row.feature(*this));
        }
    }
    std::sort(features.begin(), features.end());
    addFeatures(features);
    ResponseFtpLines response(DefineFtp::CODE_211, "Extensions supported:", features, "End");
    sendReply(&response);
    return DefineFtp::CODE_211;
}

void ServerFtpThread::addFeatures(std::vector<std::string>& features) const {
    if (!isTlsOffered()) return;
    for (const ServerFtpCommand& row : commandTable()) {
        if (row.feature != nullptr && (row.needs & ServerFtpCommand::NEEDS_TLS_OFFERED) != 0) {
            features.push_back(row.feature(*this));
        }
    }
}

std::string ServerFtpThread::getHelpText() const {
    std::vector<std::string> words;
    for (const ServerFtpCommand& row : commandTable()) {
        if (serves(row) && (row.needs & ServerFtpCommand::UNLISTED) == 0) words.push_back(row.word);
    }
    std::sort(words.begin(), words.end());
    std::string text = DefineFtp::TEXT_HELP_FIRST;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index % HELP_COLUMNS == 0) {
            text += "\n";
            text += HELP_INDENT;
        } else {
            const std::size_t before = words[index - 1].size();
            text.append(before < HELP_COLUMN_WIDTH ? HELP_COLUMN_WIDTH - before : 1, ' ');
        }
        text += words[index];
    }
    return text + "\n" + standardText(DefineFtp::CODE_214);
}

int ServerFtpThread::responseHelp() { return reply(DefineFtp::CODE_214, getHelpText()); }

}  // namespace orva3::net
