#pragma once

#include <exception>
#include <iostream>

#include "orva3/Object.h"

namespace orva3::define {

// One static object of this type runs T::shutdown once when static objects
// are destroyed, after the entry point has returned. An exception from
// T::shutdown is reported on standard error and goes no further: throwing
// out of a destructor during exit would end the process.
template <typename T>
class StaticFinalizer : public orva3::Object {
public:
    StaticFinalizer() = default;

    ~StaticFinalizer() override
    {
        try {
            T::shutdown();
        } catch (const std::exception& e) {
            std::cerr << "orva3: static shutdown failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "orva3: static shutdown failed\n";
        }
    }

    StaticFinalizer(const StaticFinalizer&) = delete;
    StaticFinalizer& operator=(const StaticFinalizer&) = delete;
};

} // namespace orva3::define
