#pragma once
// The library's list template: a growable array of elements held by value,
// in order, that is also an orva3::Object. Elements are copied in and out;
// hand out copies, never references meant to be kept.
//
// No lock: a list shared between threads is guarded by its owner.
#include <utility>
#include <vector>

#include "orva3/Object.h"

namespace orva3::container {

template <typename T>
class ArrayList : public std::vector<T>, public virtual orva3::Object {
public:
    using std::vector<T>::vector;

    ArrayList() = default;
    ArrayList(const ArrayList& other) : orva3::Object(other), std::vector<T>(other) {}
    ArrayList(ArrayList&& other) noexcept : orva3::Object(other), std::vector<T>(std::move(other)) {}
    ArrayList& operator=(const ArrayList& other)
    {
        std::vector<T>::operator=(other);
        return *this;
    }
    ArrayList& operator=(ArrayList&& other) noexcept
    {
        std::vector<T>::operator=(std::move(other));
        return *this;
    }
    ~ArrayList() override = default;

    // Appends a copy at the end.
    void add(T value) { this->push_back(std::move(value)); }
};

}  // namespace orva3::container
