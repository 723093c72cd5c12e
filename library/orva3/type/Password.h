#pragma once

#include <map>
#include <string>

#include "orva3/Object.h"
#include "orva3/type/DateTime.h"

namespace orva3::type {

// A password, or any short text, in its stored form: Base64 of a random
// byte r followed by the AES-256 cipher of (origin digest, date-time of
// encoding, text), every cipher byte shifted by r. r picks one of the 201
// keys too, so two encodings of one text differ.
//
// The origin text and the key table are not compiled in: every program
// reads them from one key file, on first use, once. The file is the one
// named by the environment variable ORVA_KEY_FILE when that is set, else
// the one given to setKeyFile (the server names its data folder's
// cnf\OrvaPasswordKey.txt before it reads any password). When the file is
// missing or damaged the reason goes to standard error, encode stores the
// empty text and decode answers the empty text.
//
// Threads: the loaded keys are immutable and shared; an object has no lock
// of its own, each caller works on an object of its own.
class Password : public virtual orva3::Object {
public:
    static constexpr int KEY_COUNT = 201;
    static constexpr int KEY_LENGTH = 32;
    static constexpr int ORIGIN_LENGTH = 18;

    Password();
    Password(const Password& other);
    Password& operator=(const Password& other);
    ~Password() override;

    // Empties the stored form and the origin text; the date-time stays.
    virtual void clear();

    void setStored(std::string text);
    std::string getStored() const;

    // Replaces the stored form with a new stored form of the text.
    void encode(std::string plain);

    // The plain text, or the empty text when the stored form is too short,
    // damaged, or not made under this object's origin text. Never throws
    // on a damaged stored form. Sets the date-time member to the time of
    // encoding found in the stored form.
    std::string decode();

    // The date-time that the last decode found.
    const DateTime& getDateTime() const;

    // low + one random byte modulo (high - low).
    static int randInt(int low, int high);

    // (Re)reads the key file now; false (and the reason on standard error)
    // when it is missing or damaged, the keys then being empty.
    static bool initialize();

    // Names the key file to read when ORVA_KEY_FILE is not set; the next
    // use reads it.
    static void setKeyFile(std::string path);

    // The loaded key table (keys 0 to 200), read first when need be; empty
    // when the key file cannot be read.
    static std::map<int, std::string> getKeyTable();

    // The text of a new key file: a random origin and 201 random keys
    // (OpenSSL's generator); empty when no random bytes can be had. Every
    // installation writes one of its own.
    static std::string makeKeyFileText();

private:
    std::string stored;
    // The origin text of the key file, unless the object was cleared.
    // Kept as a flag so that objects built before the key file is named
    // (static records) still take the file's origin when they are used.
    bool originFromKeyFile;
    std::string origin;
    DateTime dateTime;
};

} // namespace orva3::type
