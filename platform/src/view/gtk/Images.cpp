/*
 * Turns a GDI image handle into a GdkPixbuf. pixbufOf builds a key from the object's source and
 * size, and on a cache miss has fileOf search the disk. fileOf tries a drive path first, then a
 * name in the folder that programResFolder derives from the running executable. One mutex guards
 * the cache and stays held during loading, so two threads cannot load the same key twice.
 */
#include "Images.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <win32/path.h>

#include "../../gdi/GdiObjects.h"

namespace win32::gtkview {

namespace {

// readlink writes no terminator, so its result sets the string's length. The last two path parts
// are replaced: /opt/app/bin/tool gives /opt/app/res/.
std::string programResFolder() {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    auto bin = path.rfind('/');
    if (bin == std::string::npos) return {};
    auto parent = path.rfind('/', bin ? bin - 1 : 0);
    if (parent == std::string::npos) return {};
    return path.substr(0, parent) + "/res/";
}

// The Linux file behind an image's source, empty when none is found.
std::string fileOf(const win32::gdi::Object& image) {
    const std::string& source = image.source;
    if (source.empty()) return {};
    std::string linux;
    if (source.size() > 2 && source[1] == ':' && win32::toLinuxPath(source, linux) && ::access(linux.c_str(), R_OK) == 0)
        return linux;
    std::string res = programResFolder();
    if (res.empty()) return {};
    std::string base = res + (source[0] == '#' ? source.substr(1) : source);
    // The bare name comes last, for a source that already carries its extension, such as logo.bmp.
    for (const char* ext : {".ico", ".bmp", ".png", ""}) {
        std::string candidate = base + ext;
        if (::access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

GdkPixbuf* pixbufOf(HANDLE handle) {
    auto image = win32::gdi::get(handle);
    if (!image) return nullptr;
    using win32::gdi::Kind;
    if (image->kind != Kind::Icon && image->kind != Kind::Bitmap && image->kind != Kind::Cursor) return nullptr;
    // Images are read once per source and size, and kept: a page may draw
    // its image again after the file went (the removal wizard's last page
    // draws the banner it removed).
    static std::mutex m;
    static auto* cache = new std::map<std::string, GdkPixbuf*>;
    // -1 fails the size test below, so a bitmap loads at its file's own size.
    int w = image->kind == Kind::Bitmap ? -1 : image->width;
    int h = image->kind == Kind::Bitmap ? -1 : image->height;
    std::string key = image->source + "|" + std::to_string(w) + "x" + std::to_string(h);
    std::lock_guard lock(m);
    auto it = cache->find(key);
    if (it != cache->end() && it->second) return GDK_PIXBUF(g_object_ref(it->second));
    std::string file = fileOf(*image);
    if (file.empty()) return nullptr;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = (w > 0 && h > 0) ? gdk_pixbuf_new_from_file_at_scale(file.c_str(), w, h, FALSE, &error)
                                         : gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (error) g_error_free(error);
    // A failed load is not stored, so a later call tries again. The cache keeps the first
    // reference and the caller gets another.
    if (pixbuf) (*cache)[key] = pixbuf;
    return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

}  // namespace win32::gtkview
