// COM for shell links, and the shell-link object that saves desktop entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <win32/codepage.h>
#include <win32/path.h>
#include <win32/process.h>
#include <win32/shelllink.h>

#include "DesktopEntry.h"

// Offers COM on a per-thread basis with a single creatable class, a shell link whose state ends up
// as a desktop entry. CoCreateInstance works only while the thread's CoInitialize count is above
// zero, and leaves the caller holding the one reference. The setters convert code page 932 text
// and Win32 paths to UTF-8 and Linux paths and keep them in fields. Save turns those fields into
// an entry and needs a target first, from SetPath or Load; GetPath converts that target back for
// the caller.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Counts the calls to CoInitialize that this thread has not yet balanced, so initialising one
// thread does not let another create objects.
thread_local int comInitialised = 0;

bool toUtf8Text(LPCSTR text, std::string& out) {
    out.clear();
    return !text || win32::cp932::toUtf8(text, out);
}

// Null and empty both succeed with an empty result, which lets a caller clear an optional path.
// SetPath turns them away itself, because a link needs a target.
bool toLinux(LPCSTR path, std::string& out) {
    out.clear();
    return !path || !*path || win32::toLinuxPath(path, out);
}

class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each base class has its own IUnknown part at its own address. IUnknown is always
        // answered from the IShellLinkA side, since COM compares those pointers to tell whether
        // two interfaces belong to one object.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IShellLinkA))
            *object = static_cast<IShellLinkA*>(this);
        else if (IsEqualGUID(iid, IID_IPersistFile))
            *object = static_cast<IPersistFile*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetPath(LPCSTR file) override {
        std::string linuxPath;
        // The conversion goes into a local string, so a rejected path leaves the earlier target in
        // place.
        if (!file || !*file || !toLinux(file, linuxPath)) return E_INVALIDARG;
        target_ = linuxPath;
        return S_OK;
    }
    HRESULT SetArguments(LPCSTR arguments) override {
        std::string utf8;
        if (!toUtf8Text(arguments, utf8)) return E_INVALIDARG;
        // Splitting comes after the conversion because the second byte of a code page 932
        // character can be 0x5C, which would read as a backslash in the raw text.
        arguments_ = win32::splitCommandLine(utf8);
        return S_OK;
    }
    HRESULT SetDescription(LPCSTR description) override {
        return toUtf8Text(description, description_) ? S_OK : E_INVALIDARG;
    }
    HRESULT SetIconLocation(LPCSTR iconPath, int) override {
        return toLinux(iconPath, icon_) ? S_OK : E_INVALIDARG;
    }
    HRESULT SetHotkey(WORD hotkey) override {
        hotkey_ = hotkey;
        return S_OK;
    }
    HRESULT SetWorkingDirectory(LPCSTR directory) override {
        return toLinux(directory, workingDirectory_) ? S_OK : E_INVALIDARG;
    }
    HRESULT SetShowCmd(int show) override {
        show_ = show;
        return S_OK;
    }

    HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA*, DWORD) override {
        if (!file || size <= 0) return E_INVALIDARG;
        file[0] = 0;
        if (target_.empty()) return S_FALSE;
        std::string path;
        // The extra one is for the terminating zero: "C:\tmp" has 6 bytes and needs a size of at
        // least 7. A buffer that is too small gets an empty string and E_FAIL, not a shortened
        // path.
        if (!win32::fromLinuxPath(target_, path) || path.size() + 1 > static_cast<size_t>(size)) return E_FAIL;
        std::copy(path.begin(), path.end(), file);
        file[path.size()] = 0;
        return S_OK;
    }

    HRESULT Load(LPCOLESTR fileName, DWORD) override {
        std::string linkPath;
        if (!fileName || !linuxPathOf(fileName, linkPath)) return E_INVALIDARG;
        // O_NOFOLLOW makes the open fail when the link file itself is a symbolic link.
        int fd = ::open(linkPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return E_FAIL;
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < maximumEntry) text.append(buffer, got);
        ::close(fd);
        std::string target;
        // A negative count means that reading failed, so the partial text is not parsed. The
        // target changes only once the whole load has succeeded.
        if (got < 0 || !win32::shell::desktopEntryTarget(text, target)) return E_FAIL;
        target_ = target;
        return S_OK;
    }

    HRESULT Save(LPCOLESTR fileName, BOOL) override {
        if (!fileName) return E_INVALIDARG;
        if (target_.empty()) return E_FAIL;
        std::string linkPath;
        if (!linuxPathOf(fileName, linkPath)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        size_t slash = linkPath.rfind('/');
        // For a file directly under the root, such as "/a.lnk", the slash is at 0 and the folder
        // must be "/", not an empty string.
        std::string folder = linkPath.substr(0, slash == 0 ? 1 : slash);
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);

        win32::shell::DesktopEntry entry;
        std::string fileNamePart = linkPath.substr(slash + 1);
        size_t dot = fileNamePart.rfind('.');
        // Drops the last extension only: "a.b.lnk" gives "a.b". A name whose only dot comes first,
        // such as ".lnk", stays whole, as it would otherwise be empty.
        entry.name = dot == std::string::npos || dot == 0 ? fileNamePart : fileNamePart.substr(0, dot);
        // A shortcut's file name writes a blank as "_" ("ORVA_FTPサーバ"); the
        // menu shows the name as it reads.
        std::replace(entry.name.begin(), entry.name.end(), '_', ' ');
        entry.comment = description_;
        entry.target = target_;
        // A document or a folder is opened, not run.
        entry.application = !(::stat(target_.c_str(), &info) == 0 &&
                              (S_ISDIR(info.st_mode) || (info.st_mode & 0111) == 0));
        // A target with mode 0644 has no execute bit and counts as a document, one with 0755 as an
        // application. A target that stat cannot find also stays an application. Arguments and
        // working directory go only into an application's entry.
        if (entry.application) {
            entry.arguments = arguments_;
            entry.workingDirectory = workingDirectory_;
        }
        entry.icon = icon_;
        return write(linkPath, win32::shell::desktopEntryText(entry)) ? S_OK : E_FAIL;
    }

private:
    // Private, so that the object can be neither deleted directly nor put on the stack; it ends
    // through Release.
    ~ShellLink() = default;

    // An entry is a few hundred bytes; a larger file is not one of ours.
    static constexpr size_t maximumEntry = 64 * 1024;

    static bool linuxPathOf(LPCOLESTR fileName, std::string& linuxPath) {
        std::u16string wide(reinterpret_cast<const char16_t*>(fileName));
        std::string sjis;
        return win32::cp932::fromUtf16(wide, sjis) && win32::toLinuxPath(sjis, linuxPath);
    }

    // Through a temporary file and a rename, so a reader never sees half an entry.
    static bool write(const std::string& path, const std::string& text) {
        // The temporary file sits beside the final one because rename cannot cross file systems.
        // The process id keeps two processes that save the same link from sharing it.
        std::string temporary = path + ".tmp" + std::to_string(::getpid());
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // close comes first in the condition so that the descriptor is released even after a short
        // write; its own failure also counts as a failed write.
        written = ::close(fd) == 0 && written;
        if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }

    std::atomic<ULONG> references_{1};
    std::string target_;
    std::vector<std::string> arguments_;
    std::string description_;
    std::string workingDirectory_;
    std::string icon_;
    WORD hotkey_ = 0;
    int show_ = 1;
};

}  // namespace

HRESULT CoInitialize(LPVOID) { return comInitialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (comInitialised > 0) --comInitialised;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (comInitialised == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!IsEqualGUID(clsid, CLSID_ShellLink) || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    auto* link = new ShellLink;
    HRESULT result = link->QueryInterface(iid, object);
    // Gives up the reference from construction. After a successful QueryInterface the count goes
    // from 2 to 1 and the caller owns the object; for an unsupported interface it goes from 1 to 0
    // and the object is deleted.
    link->Release();
    return result;
}
