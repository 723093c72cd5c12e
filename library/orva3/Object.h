#pragma once
// Root of every library class that has objects. Value types, records and the
// list template derive from it virtually, everything else directly.
#include <string>

namespace orva3 {

class Object {
public:
    Object();
    // Text form; the four texts are separators whose use each class defines
    // (between entries, after a name, before a value, after a value).
    virtual std::string toString(std::string between, std::string afterName,
                                 std::string beforeValue, std::string afterValue);
    virtual ~Object();
    // Second entry to the text form: answers what toString answers.
    virtual std::string describe(std::string between, std::string afterName,
                                 std::string beforeValue, std::string afterValue);

    // Qualified source name of the most-derived class, e.g.
    // "orva3::type::DateTime", "DataAccount",
    // "orva3::container::ArrayList<DataAccount>". Not virtual: window
    // controls declare a getClassName of their own for the system class.
    std::string getClassName() const;
};

}  // namespace orva3
