/*
 * Keeps the session's handles in a vector of slots and maps each to its wire string and back.
 * Adding fills the lowest empty slot; finding and taking share one check of the client's bytes.
 * Slots are emptied but never removed, so generations carry on and the vector stays within
 * MOST_OPEN.
 */
#include "orva3/sftp/SftpHandles.h"

namespace orva3::sftp {

namespace {

constexpr std::size_t WIRE_LENGTH = 8;

void put(std::string& into, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) into.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get(const unsigned char* from)
{
    // The bytes must arrive unsigned: a signed char of 0x80 would widen to a negative number and
    // set the upper bits.
    return (std::uint32_t{from[0]} << 24) | (std::uint32_t{from[1]} << 16) | (std::uint32_t{from[2]} << 8) |
           std::uint32_t{from[3]};
}

}  // namespace

std::string SftpHandles::add(std::unique_ptr<SftpHandle> handle)
{
    std::size_t index = 0;
    while (index < slots_.size() && slots_[index].handle != nullptr) ++index;
    if (index == slots_.size()) {
        // The handle came by value, so a refusal destroys it.
        if (slots_.size() >= MOST_OPEN) return std::string();
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    // Raised before the wire form is built: slot 2, filled for the second time, gives 00 00 00 02
    // 00 00 00 02.
    ++slot.generation;
    slot.handle = std::move(handle);
    ++open_;
    std::string wire;
    put(wire, static_cast<std::uint32_t>(index));
    put(wire, slot.generation);
    return wire;
}

const SftpHandles::Slot* SftpHandles::slotOf(const void* bytes, std::size_t length) const
{
    if (bytes == nullptr || length != WIRE_LENGTH) return nullptr;
    const auto* wire = static_cast<const unsigned char*>(bytes);
    const std::uint32_t index = get(wire);
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    if (slot.handle == nullptr || slot.generation != get(wire + 4)) return nullptr;
    return &slot;
}

SftpHandle* SftpHandles::find(const void* bytes, std::size_t length) const
{
    const Slot* slot = slotOf(bytes, length);
    return slot != nullptr ? slot->handle.get() : nullptr;
}

SftpHandle* SftpHandles::writerOf(const std::string& place) const
{
    if (place.empty()) return nullptr;
    for (const Slot& slot : slots_)
        if (slot.handle != nullptr && slot.handle->writer != nullptr && slot.handle->place == place)
            return slot.handle.get();
    return nullptr;
}

std::unique_ptr<SftpHandle> SftpHandles::take(const void* bytes, std::size_t length)
{
    const Slot* slot = slotOf(bytes, length);
    if (slot == nullptr) return nullptr;
    --open_;
    // slotOf yields a const slot, which can't be moved from, so its index is worked out to reach
    // the mutable one.
    return std::move(slots_[static_cast<std::size_t>(slot - slots_.data())].handle);
}

std::vector<std::unique_ptr<SftpHandle>> SftpHandles::takeAll()
{
    std::vector<std::unique_ptr<SftpHandle>> all;
    for (Slot& slot : slots_)
        if (slot.handle != nullptr) all.push_back(std::move(slot.handle));
    open_ = 0;
    return all;
}

}  // namespace orva3::sftp
