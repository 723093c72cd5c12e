// LIST and NLST. The listing is sent by this thread on the data connection
// as it is made, part by part (ListingStream; watching the control
// connection, as a transfer does), ended from this side (as RETR's) and
// followed by 226, or 426 when the send failed or a line cut it. A listing
// made whole within its first part is announced with its length; a longer
// one is announced without, as its first part leaves before the rest is
// read. A name
// holding a control byte is left out: a CR or LF in it would end its line
// and start one the client takes for another entry (or a reply).
// Leading words that begin with "-" are options, as clients send them
// ("LIST -la"), never a path: LIST always gives the long form, NLST for -l
// or -all (any case); any other option changes nothing. NLST's names leave
// out "." and "..", which no client fetches; the long form keeps them, as
// ls -la shows them.
#include "orva3/ftp/ServerFtpThread.h"

#include <memory>
#include <string_view>
#include <vector>

#include <win32/codepage.h>

#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityString.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/ftp/ListingLongLines.h"
#include "orva3/ftp/ListingStream.h"

namespace orva3::net {

using orva3::define::DefineFtp;

namespace {

// What LIST asks of the listing engine: the long form.
const char* const LIST_OPTION = "-alL";
// The 150 of a listing sent before its end is known: no length.
const char* const STREAMED_OPENING_FORMAT = "Opening %s mode data connection for %s.";

}  // namespace

int ServerFtpThread::responseList(std::string argument) {
    return responseNlst(listPath(argument), LIST_OPTION);
}

bool ServerFtpThread::holdsControlByte(const std::string& name, bool utf8) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        const unsigned char value = static_cast<unsigned char>(name[at]);
        if (value < 0x20 || value == 0x7F) return true;
        // C2 is never a continuation byte: C2 80-9F is U+0080-U+009F.
        if (utf8 && value == 0xC2 && at + 1 < name.size()) {
            const unsigned char next = static_cast<unsigned char>(name[at + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string ServerFtpThread::listPath(const std::string& argument) {
    std::size_t at = 0;
    for (;;) {
        while (at < argument.size() && argument[at] == ' ') ++at;
        if (at >= argument.size() || argument[at] != '-') break;
        while (at < argument.size() && argument[at] != ' ') ++at;
    }
    return argument.substr(at);
}

void ServerFtpThread::splitNlstArgument(const std::string& argument, std::string& path,
                                        std::string& option) {
    std::vector<std::string> words;
    std::vector<std::string> options;
    UtilityString::splitArguments(argument, words, options);
    path = words.empty() ? std::string() : words.front();
    option.clear();
    for (const std::string& word : options) {
        const std::string upper = UtilityString::toUpper(word);
        if (upper == "-L" || upper == "-ALL") {
            option = word;
            break;
        }
    }
}

int ServerFtpThread::responseNlst(std::string path, std::string option) {
    const std::string command = option.empty() ? DefineFtp::COMMAND_NLST : DefineFtp::COMMAND_LIST;
    const std::string options = UtilityString::toUpper(option);
    const std::string directory = path.empty() ? std::string(".") : path;
    const bool namesOnly = options.empty();
    // What is listed is found before anything is answered (RFC 959): a name
    // that is not there is 550 at once, with no 150 and no data connection
    // waited for, as MLSD answers; a listing is what was found then.
    std::unique_ptr<storage::Listing> entries = listEntries(
        directory, namesOnly ? storage::Storage::Facts::NAMES : storage::Storage::Facts::STATUS);
    if (entries == nullptr) {
        closeDataSocket(false);
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    if (!openDataConnection()) return replyNoDataConnection(command, path);
    const bool utf8 = isUtf8Names();
    // The 150 names the client's command.
    return sendListing(command, path, option == LIST_OPTION ? DefineFtp::COMMAND_LIST : DefineFtp::COMMAND_NLST,
                       [&](ListingStream& listing) {
                           if (!namesOnly) {
                               longLines(*entries, listing);
                               return;
                           }
                           // Names a client fetches one by one (mget *): the
                           // folder itself and its parent are none of them.
                           storage::Entry entry;
                           while (entries->next(entry)) {
                               if (entry.name == "." || entry.name == ".." || holdsControlByte(entry.name, utf8))
                                   continue;
                               std::string& line = listing.line();
                               if (!appendWireName(line, entry.name)) continue;
                               line += "\r\n";
                               if (!listing.taking()) break;
                           }
                       });
}

std::unique_ptr<storage::Listing> ServerFtpThread::listEntries(const std::string& path,
                                                               storage::Storage::Facts facts) {
    std::string held;
    storage::Storage::Listed listed;
    return files_.storage().list(storagePath(path, held), facts, listed);
}

bool ServerFtpThread::longListing(const std::string& path, ListingStream& listing) {
    std::unique_ptr<storage::Listing> entries = listEntries(path, storage::Storage::Facts::STATUS);
    if (entries == nullptr) return false;
    longLines(*entries, listing);
    return true;
}

void ServerFtpThread::longLines(storage::Listing& entries, ListingStream& listing) {
    ListingLongLines lines(UtilityDateTime::now().getYear(), UtilityFile::getLocalTimeOffset());
    std::string shown;
    const bool utf8 = isUtf8Names();
    storage::Entry entry;
    while (entries.next(entry)) {
        // A name of printable ASCII alone goes as it stands: no control
        // byte, the same in every encoding.
        bool plain = true;
        for (const char byte : entry.name) {
            const unsigned char value = static_cast<unsigned char>(byte);
            if (value < 0x20 || value >= 0x7F) {
                plain = false;
                break;
            }
        }
        std::string_view name = entry.name;
        if (!plain) {
            if (holdsControlByte(entry.name, utf8)) continue;
            shown.clear();
            if (!appendWireName(shown, entry.name)) continue;
            name = shown;
        }
        lines.append(listing.line(), entry, name);
        if (!listing.taking()) break;
    }
}

bool ServerFtpThread::appendWireName(std::string& text, const std::string& storageName) const {
    // A name of ASCII alone is the same in every encoding: no copy for it.
    for (char byte : storageName) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            if (utf8Names) {
                text += convert::CodecShownText::escapeInvalidUtf8(storageName);
                return true;
            }
            std::string system;
            if (!win32::cp932::fromUtf8Reversible(storageName, system)) return false;
            text += system;
            return true;
        }
    }
    text += storageName;
    return true;
}

ServerFtpThread* ServerFtpThread::setListingPart(std::size_t bytes) {
    listingPart = bytes;
    return this;
}

int ServerFtpThread::sendListing(const std::string& command, const std::string& argument,
                                 const std::string& shown, const std::function<void(ListingStream&)>& make) {
    bool announced = false;
    bool secured = true;
    std::int64_t sent = 0;
    ListingStream listing(listingPart, [&](const std::string& part, bool last) {
        if (!announced) {
            announced = true;
            // Only a listing made whole tells its length.
            reply(DefineFtp::CODE_150,
                  last ? UtilityFormat::format(standardText(DefineFtp::CODE_150).c_str(), "ASCII", shown.c_str(),
                                               static_cast<int>(part.size()))
                       : UtilityFormat::format(STREAMED_OPENING_FORMAT, "ASCII", shown.c_str()));
            // Under PROT P the client begins TLS once it has read the 150.
            if (dataSocket != nullptr && !secureDataConnection(command)) {
                secured = false;
                return false;
            }
        } else {
            // Between parts the send may never have waited: a line the
            // client sent meanwhile (its ABOR) is looked for here, so that
            // it cuts the listing at once, not at its end.
            const ControlWatch::Woke woke = controlWatch.wait(INVALID_SOCKET, 0, 0);
            if (woke == ControlWatch::Woke::LINE || woke == ControlWatch::Woke::ENDED) return false;
        }
        if (dataSocket == nullptr || part.empty()) return true;
        const std::int64_t moved = sendAll(*dataSocket, part);
        sent += moved;
        return moved == static_cast<std::int64_t>(part.size());
    });
    make(listing);
    const bool whole = listing.finish();
    if (!secured) return DefineFtp::CODE_425;
    if (dataSocket != nullptr) {
        // Our side ends the data: a client may wait for the reply before
        // it closes its own.
        if (!closeDataSocket(whole) || !whole) {
            // A cut listing is no listing: a mirroring client would take it
            // for the whole directory.
            processTransferFailed(command, argument, sent);
            processTransferFailure(command,
                                   controlWatch.tookLine() ? TransferFailure::ABORTED : TransferFailure::CONNECTION,
                                   sent);
            reply(DefineFtp::CODE_426, standardText(DefineFtp::CODE_426));
            replyAbortLine();
            return DefineFtp::CODE_426;
        }
    }
    return reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
}

std::int64_t ServerFtpThread::sendAll(SocketTcp& data, const std::string& text) {
    // A client that stops reading must not hold the session: nothing moving
    // within the wait limit ends the send, in clear and under TLS alike. A
    // limit of 0 takes a waiting connection at once but does not cut a
    // listing short.
    const int limit = clientWaitLimit() > 0 ? clientWaitLimit() : -1;
    std::size_t sent = 0;
    while (sent < text.size()) {
        short wants = 0;
        const int count = data.sendNow(text.data() + sent, static_cast<int>(text.size() - sent), wants);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count != ByteTransport::WOULD_BLOCK ||
            controlWatch.wait(data.getConnection(), wants, limit) != ControlWatch::Woke::READY) {
            break;
        }
    }
    return static_cast<std::int64_t>(sent);
}

int ServerFtpThread::replyNoDataConnection(const std::string& command, const std::string& argument) {
    processTransferFailed(command, argument, 0);
    processTransferFailure(command,
                           controlWatch.tookLine() ? TransferFailure::ABORTED : TransferFailure::NO_DATA_CONNECTION, 0);
    closeDataSocket(false);
    // The wait gave way to a line: the client's abort of the command.
    if (controlWatch.tookLine()) {
        reply(DefineFtp::CODE_426, standardText(DefineFtp::CODE_426));
        replyAbortLine();
        return DefineFtp::CODE_426;
    }
    return reply(DefineFtp::CODE_425, standardText(DefineFtp::CODE_425));
}

void ServerFtpThread::replyAbortLine() {
    // Nobody is left to read it once the session was cut.
    if (controlWatch.tookLine() && !socketsClosed) reply(DefineFtp::CODE_226, standardText(DefineFtp::CODE_226));
}

}  // namespace orva3::net
