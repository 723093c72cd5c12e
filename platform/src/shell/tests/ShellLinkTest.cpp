// Shell links saved as desktop entries: the COM steps the shortcut code
// takes, what the entry holds for a program and for a document, replacing an
// entry, and the failures it reports.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <win32/codepage.h>
#include <win32/path.h>
#include <win32/shelllink.h>

#include "../DesktopEntry.h"
#include "gtest/gtest.h"

namespace {

// A fresh directory for one test, kept in both spellings: posix to look at the files directly,
// windows to build the paths given to the shortcut code. The destructor removes the whole tree, so
// entries saved inside it need no cleanup of their own.
struct Folder {
    std::string posix;
    std::string windows;
    Folder() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/orva-link-XXXXXX";
        posix = mkdtemp(name);
        win32::fromLinuxPath(posix, windows);
    }
    ~Folder() { std::filesystem::remove_all(posix); }
    // The mode matters to the tests: a target made with 0755 is expected to become an application
    // entry, one made with 0644 a link entry. The temporary stream closes at the end of its
    // statement, so the byte is on file before chmod runs.
    std::string file(const std::string& name, mode_t mode) const {
        std::ofstream(posix + "/" + name) << "x";
        chmod((posix + "/" + name).c_str(), mode);
        return windows + "\\" + name;
    }
    // The input stream's own state tells the cases apart: a file that cannot be opened gives
    // "<missing>", an empty one an empty string.
    std::string read(const std::string& name) const {
        std::ifstream in(posix + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return in ? text.str() : "<missing>";
    }
};

// No field may be null, since save() reads the first character of three of them. An empty
// arguments, description or icon means that its setter is not called.
struct Link {
    const char* target;
    const char* arguments;
    const char* description;
    const char* directory;
    const char* icon;
};

// The shortcut code's steps: COM, the object, its fields, the save.
HRESULT save(const Link& l, const std::string& linkPath) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        result = link->SetPath(l.target);
        if (SUCCEEDED(result)) {
            if (*l.arguments) link->SetArguments(l.arguments);
            if (*l.description) link->SetDescription(l.description);
            if (*l.icon) link->SetIconLocation(l.icon, 0);
            link->SetWorkingDirectory(l.directory);
            link->SetShowCmd(1);
            IPersistFile* file = nullptr;
            // The second interface carries its own reference to the object, hence the two Release
            // calls, both made before COM is shut down.
            result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            if (SUCCEEDED(result)) {
                WCHAR wide[910];
                // The length -1 converts up to and including the terminating zero. The last
                // argument counts WCHARs, not bytes.
                MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, 910);
                result = file->Save(wide, TRUE);
                file->Release();
            }
        }
        link->Release();
    }
    // Reached on failure too, so each CoInitialize here is balanced. The failure test depends on
    // that when it expects CO_E_NOTINITIALIZED after two saves.
    CoUninitialize();
    return result;
}

// Expected file names and contents are spelled as UTF-8 bytes, whatever encoding plain literals
// have. The cast is needed because char8_t text does not convert to std::string.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// desktop-file-validate's verdict: empty when valid, its complaints otherwise.
std::string validate(const std::string& path) {
    // A machine without the tool gives the same empty answer as a valid entry, so the tests still
    // pass there.
    if (access("/usr/bin/desktop-file-validate", X_OK) != 0) return "";
    // The quotes keep the shell from splitting or expanding the path, which must hold no single
    // quote itself. The redirection brings complaints written to stderr into the pipe.
    std::string command = "/usr/bin/desktop-file-validate '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) pclose(pipe);
    return out;
}

}  // namespace

TEST(ShellLink, AProgramBecomesAnApplicationEntry) {
    Folder f;
    // The space and the dollar sign force the Exec line to be both quoted and escaped.
    std::string program = f.file("Orva Ftp$Server", 0755);
    std::string icon = f.file("zeb1.ico", 0644);
    Link l{program.c_str(), "--port 21 \"two words\"", "ORVA FTPサーバプログラムのショートカット",
           f.windows.c_str(), icon.c_str()};
    ASSERT_EQ(save(l, f.windows + "\\ORVA_FTPサーバ.desktop"), S_OK);
    std::string name = utf8(u8"ORVA_FTPサーバ.desktop");
    // Name comes from the link's file name, with the extension dropped and the underscore turned
    // into a space. In Exec the dollar sign is escaped twice: quoting makes it \$, then escaping
    // the value doubles the backslash to \\$, which takes four backslashes in this literal.
    EXPECT_EQ(f.read(name), "[Desktop Entry]\n"
                            "Version=1.0\n"
                            "Type=Application\n" +
                                utf8(u8"Name=ORVA FTPサーバ\nComment=ORVA FTPサーバプログラムのショートカット\n") +
                                "Exec=\"" + f.posix + "/Orva Ftp\\\\$Server\" --port 21 \"two words\"\n"
                                "Path=" + f.posix + "\n"
                                "Terminal=false\n"
                                "Icon=" + f.posix + "/zeb1.ico\n");
    EXPECT_EQ(validate(f.posix + "/" + name), "");
}

TEST(ShellLink, ADocumentBecomesALinkEntryAndASaveReplacesTheOldOne) {
    Folder f;
    std::string help = f.file("Zeb Main%.htm", 0644);
    std::string link = f.windows + "\\ヘルプ.desktop";
    std::ofstream(f.posix + "/" + utf8(u8"ヘルプ.desktop")) << "old";
    Link l{help.c_str(), "", "", f.windows.c_str(), ""};
    ASSERT_EQ(save(l, link), S_OK);
    std::string name = utf8(u8"ヘルプ.desktop");
    // A link entry has no Path line although a working directory was set. The URL is
    // percent-encoded: the space becomes %20 and the percent sign %25.
    EXPECT_EQ(f.read(name), "[Desktop Entry]\nVersion=1.0\nType=Link\n" + utf8(u8"Name=ヘルプ\n") + "URL=file://" +
                                f.posix + "/Zeb%20Main%25.htm\n");
    EXPECT_EQ(validate(f.posix + "/" + name), "");
    // The two expected files are the document and the entry that replaced the old one.
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(f.posix)) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

TEST(ShellLink, FailuresAreReportedAndWriteNothing) {
    Folder f;
    std::string program = f.file("prog", 0755);
    Link l{program.c_str(), "", "", "", ""};
    EXPECT_EQ(save(l, f.windows + "\\missing\\x.desktop"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    Link noTarget{"", "", "", "", ""};
    EXPECT_EQ(save(noTarget, f.windows + "\\x.desktop"), E_INVALIDARG);
    EXPECT_EQ(f.read("x.desktop"), "<missing>");

    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts as a successful initialization, so two CoUninitialize calls are needed
    // below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // An interface id stands where the class id belongs, which gives a class that is not
    // registered.
    EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<LPVOID*>(&link)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
}

// The target of a saved entry, read back: Load, then GetPath in Win32 form.
HRESULT loadTarget(const std::string& linkPath, std::string& target) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<LPVOID*>(&link));
    IPersistFile* file = nullptr;
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        WCHAR wide[910];
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, 910);
        result = file->Load(wide, 0);
        file->Release();
    }
    // Zeroed because it is copied to target even after a failure, when GetPath may never have run.
    char path[780] = {};
    if (SUCCEEDED(result)) result = link->GetPath(path, sizeof path, nullptr, 0);
    target = path;
    if (link) link->Release();
    CoUninitialize();
    return result;
}

TEST(ShellLink, ALoadReadsTheTargetASaveWrote) {
    Folder f;
    struct Case {
        const char* name;
        mode_t mode;
    } cases[] = {
        {"OrvaFtpServer", 0755},           // an application
        {"Orva \"Ftp\" $Server 50%", 0755},  // its Exec argument quoted and escaped
        {"Zeb Main 50%.htm", 0644},        // a document: a file: URL
        {"表示 missing", 0},               // no file yet: an application all the same
    };
    for (const Case& c : cases) {
        // Mode 0 creates no file and only builds the path, so the target does not exist when the
        // link is saved.
        std::string target = c.mode ? f.file(c.name, c.mode) : f.windows + "\\" + c.name;
        Link l{target.c_str(), "--an argument", "", f.windows.c_str(), ""};
        ASSERT_EQ(save(l, f.windows + "\\entry.desktop"), S_OK) << c.name;
        std::string loaded;
        EXPECT_EQ(loadTarget(f.windows + "\\entry.desktop", loaded), S_OK) << c.name;
        // The target must come back alone, without the argument saved beside it on the Exec line.
        EXPECT_EQ(loaded, target) << f.read("entry.desktop");
    }
    // Not an entry, no file, and a link to an entry: nothing loaded.
    std::ofstream(f.posix + "/notes.desktop") << "[Desktop Entry]\nName=x\n";
    // entry.desktop still holds the good entry of the last round, so loading through the link must
    // fail because it is a link, not because of its contents.
    ASSERT_EQ(symlink((f.posix + "/entry.desktop").c_str(), (f.posix + "/link.desktop").c_str()), 0);
    for (const char* name : {"notes.desktop", "none.desktop", "link.desktop"}) {
        std::string loaded = "unchanged";
        EXPECT_EQ(loadTarget(f.windows + "\\" + name, loaded), E_FAIL) << name;
    }
}

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/opt/orva/bin/OrvaFtpServer", "/opt/orva/bin/OrvaFtpServer"},
        {"50%", "50%%"},
        {"a b", "\"a b\""},
        {"$HOME", "\"\\$HOME\""},
        {"a\\b", "\"a\\\\b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"", "\"\""},
    };
    // A percent sign is doubled but needs no quotes. A space, dollar sign, backslash or double
    // quote calls for quotes, and the last three also get a backslash inside them. An empty
    // argument becomes a pair of quotes, or it would vanish from the command line.
    for (const auto& c : cases) EXPECT_EQ(win32::shell::quoteExecArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(win32::shell::escapeValue(" a\\b\nc"), "\\sa\\\\b\\nc");
}
