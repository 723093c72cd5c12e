/*
 * Builds the text form of a record from a list that is refilled on each call, and keeps that list
 * out of copying and assignment.
 */
#include "orva3/data/Data.h"

namespace orva3::data {

Data::Data()
{
    // Runs this class's clear even for a derived object, whose own part is not yet constructed.
    clear();
}

// The scratch list is not part of the value: a copy starts with its own.
Data::Data(const Data& other) : orva3::Object(other) {}

Data& Data::operator=(const Data&)
{
    return *this;
}

Data::~Data() {}

std::string Data::toString(std::string pairSeparator, std::string keySeparator,
                           std::string valueOpen, std::string valueClose)
{
    std::string result;
    properties_.clear();
    addProperties(pairSeparator, keySeparator, valueOpen, valueClose);
    const int count = properties_.size();
    for (int i = 0; i < count; ++i) {
        // With the default texts, the pairs k/v and m/w give "k=[v], m=[w]".
        if (i > 0) {
            result += pairSeparator;
        }
        const type::Pair pair = properties_.get(i);
        result += pair.getKey();
        result += keySeparator;
        result += valueOpen;
        result += pair.getValue();
        result += valueClose;
    }
    return result;
}

void Data::addProperties(std::string, std::string, std::string, std::string)
{
    properties_.add("className", getClassName());
}

void Data::clear() {}

}  // namespace orva3::data
