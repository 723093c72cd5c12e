#pragma once

#include "orva3/Object.h"

namespace orva3::define {

// One static object of this type runs T::initialize once at program start.
// Arguments given to the constructor are handed on (the sockets module
// passes its version 2, 2); without arguments T::initialize() is called.
// The destructor undoes nothing: what initialize built are statics of
// their own and are destroyed as such.
template <typename T>
class StaticInitializer : public orva3::Object {
public:
    StaticInitializer() { T::initialize(); }

    template <typename... Args>
        requires(sizeof...(Args) > 0)
    explicit StaticInitializer(Args... args)
    {
        T::initialize(args...);
    }

    ~StaticInitializer() override = default;

    StaticInitializer(const StaticInitializer&) = delete;
    StaticInitializer& operator=(const StaticInitializer&) = delete;
};

} // namespace orva3::define
