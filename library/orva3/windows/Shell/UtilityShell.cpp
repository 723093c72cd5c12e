/*
 * Asks the shell for special folders and writes or reads shortcut files through the shell-link COM
 * object. The three public folder getters differ only in the folder constant they hand to one
 * private lookup. createShortcut fills an IShellLinkA and saves it through the object's
 * IPersistFile; getShortcutTarget goes the other way, loading the file through IPersistFile and
 * then asking the link for its path. Both initialise COM first and release every interface they
 * obtained before uninitialising it.
 */
#include "orva3/windows/Shell/UtilityShell.h"

#include <win32/codepage.h>

namespace orva3 {

namespace {
// The UTF-16 buffer of the link path handed to the save.
constexpr int linkPathUnits = 910;
// A target as long as the library's longest paths.
constexpr int targetBytes = 780;
}  // namespace

std::string UtilityShell::getSpecialFolderPath(int folder) {
    LPITEMIDLIST list = nullptr;
    // Zero-filled so that a failed folder lookup, which skips the conversion, answers an empty
    // string.
    char path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder, &list))) SHGetPathFromIDListA(list, path);
    ILFree(list);
    return path;
}

std::string UtilityShell::getProgramsPath() { return getSpecialFolderPath(CSIDL_PROGRAMS); }

std::string UtilityShell::getProgramFilesPath() { return getSpecialFolderPath(CSIDL_PROGRAM_FILES); }

std::string UtilityShell::getCommonAppDataPath() { return getSpecialFolderPath(CSIDL_COMMON_APPDATA); }

HRESULT UtilityShell::createShortcut(std::string target, std::string linkPath, std::string arguments,
                                     std::string description, std::string workingDirectory, int showCommand,
                                     WORD hotkey, std::string iconPath, int iconIndex) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<LPVOID*>(&link));
    if (SUCCEEDED(result)) {
        // Only this step, the interface request and the save decide the result once the object
        // exists. The answers of the other setters are dropped, so a refused icon or hotkey does
        // not stop the shortcut from being written.
        result = link->SetPath(target.c_str());
        if (SUCCEEDED(result)) {
            if (!arguments.empty()) link->SetArguments(arguments.c_str());
            if (!description.empty()) link->SetDescription(description.c_str());
            if (!iconPath.empty()) link->SetIconLocation(iconPath.c_str(), iconIndex);
            if (hotkey != 0) link->SetHotkey(hotkey);
            link->SetWorkingDirectory(workingDirectory.c_str());
            link->SetShowCmd(showCommand);
            IPersistFile* file = nullptr;
            result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
            if (SUCCEEDED(result)) {
                // The length of -1 below converts the terminating zero too, so of the 910 units at
                // most 909 are left for the path itself.
                WCHAR wide[linkPathUnits] = {};
                // A path too long for the buffer converts to nothing and fails the save.
                MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, linkPathUnits);
                result = file->Save(wide, TRUE);
                file->Release();
            }
        }
        // Reached whether or not the steps above succeeded, because the link was obtained in
        // either case; it must come before CoUninitialize.
        link->Release();
    }
    CoUninitialize();
    return result;
}

std::string UtilityShell::getShortcutTarget(std::string linkPath) {
    CoInitialize(nullptr);
    std::string target;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<LPVOID*>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            WCHAR wide[linkPathUnits] = {};
            char path[targetBytes] = {};
            // The order matters: the path must convert before Load can use it, and Load must
            // succeed before GetPath has a target to give. GetPath is compared with S_OK because
            // it can answer S_FALSE when there is no path, and SUCCEEDED would accept that too.
            if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, linkPathUnits) > 0 &&
                SUCCEEDED(file->Load(wide, 0)) && link->GetPath(path, targetBytes, nullptr, 0) == S_OK)
                target = path;
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

}  // namespace orva3
