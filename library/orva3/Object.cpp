#include "orva3/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace orva3 {

namespace {

// The demangler writes "A<B<C> >" and "A<B, C>"; our names are written
// "A<B<C>>" and "A<B,C>".
std::string tidyTemplateSpacing(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == ' ' && !out.empty() && i + 1 < name.size()) {
            char before = out.back();
            char after = name[i + 1];
            if (before == ',' || (before == '>' && after == '>')) {
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

Object::Object() {}

Object::~Object() {}

std::string Object::toString(std::string, std::string, std::string, std::string) {
    return getClassName() + "::toString()";
}

std::string Object::describe(std::string between, std::string afterName,
                             std::string beforeValue, std::string afterValue) {
    return toString(between, afterName, beforeValue, afterValue);
}

std::string Object::getClassName() const {
    // Our namespaces and class names are the source names, so the demangled
    // dynamic type is the answer as it stands.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr) {
        std::free(demangled);
        return mangled;
    }
    std::string name = tidyTemplateSpacing(demangled);
    std::free(demangled);
    return name;
}

}  // namespace orva3
