#pragma once
// A file a program carries inside itself (the build's orva_embed_files):
// its name below the folder it came from ("js/console.js"), its bytes as
// they were, and their count. A table of them ends with a null name.
#include <cstddef>
#include <string>

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// The file of the name in the table; null when none.
inline const EmbeddedFile* findEmbedded(const EmbeddedFile* table, const std::string& name)
{
    for (; table->name != nullptr; ++table)
        if (name == table->name) return table;
    return nullptr;
}
