#pragma once
// A named text value. Text form: key "=[" value "]".
#include <string>

#include "orva3/type/Type.h"

namespace orva3::type {

class Pair : public Type {
public:
    // Empty key and value (ends by clearing).
    Pair();
    // Does not clear.
    Pair(std::string key, std::string value);
    virtual ~Pair();

    // Empties the key and the value.
    void clear() override;
    void set(std::string key, std::string value);
    std::string getKey() const;
    std::string getValue() const;
    // The same, without a copy.
    const std::string& keyText() const { return key_; }
    const std::string& valueText() const { return value_; }
    // The four texts are not used.
    std::string toString(std::string between, std::string afterName,
                         std::string beforeValue, std::string afterValue) override;

protected:
    std::string key_;
    std::string value_;
    // Always empty: copies carry it, nothing else touches it.
    std::string text_;
};

}  // namespace orva3::type
