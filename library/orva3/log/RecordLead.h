#pragma once
// The values a session's records begin with (its client's address and
// port, its account), kept in the session, and for each place that writes
// records led by them, the place's message with them put in (and the
// record's head before it): such a record fills in only the values that
// follow them. What it writes is byte for byte what the logger writes for
// the same values given whole.
//
// Threads: one object serves one session thread.
#include <string>
#include <vector>

#include "orva3/log/MessageTemplate.h"
#include "orva3/log/RecordPlace.h"
#include "orva3/log/RecordValue.h"

namespace orva3::log {

class RecordLead {
public:
    // The leading values, keys and texts copied; what was made with the
    // values before is made anew at its next record.
    void set(RecordValues values);
    // The leading values as records see them.
    RecordValues values() const { return RecordValues(seen); }

private:
    friend class Logger;
    struct Form {
        const RecordPlace* place = nullptr;
        // What it was made for: the logger's catalogue and these values.
        unsigned catalogue = 0;
        unsigned version = 0;
        MessageTemplate::Bound bound;
        // The bound prefix in UTF-8, for files written in it.
        std::string utf8Prefix;
        // What a record made in place copies of the form: the prefix (in
        // UTF-8 when fixedUtf8) and the bound literals after it, then
        // RecordText::BLOCK bytes more, so that it is copied in whole
        // blocks; the literals start at literalsAt.
        std::string fixed;
        std::size_t literalsAt = 0;
        bool fixedUtf8 = false;
        // How its records go out under the logger's set-up of that number
        // (Logger::Way).
        unsigned setup = 0;
        unsigned char way = 0;
    };
    // The form of the place, made for the catalogue and the values now
    // unless it is (stale then says it must be made).
    Form& formOf(const RecordPlace& place, unsigned catalogue, bool& stale)
    {
        for (Form& form : forms) {
            if (form.place != &place) continue;
            stale = form.catalogue != catalogue || form.version != version;
            form.catalogue = catalogue;
            form.version = version;
            return form;
        }
        return addForm(place, catalogue, stale);
    }
    Form& addForm(const RecordPlace& place, unsigned catalogue, bool& stale);

    std::vector<std::string> texts;
    std::vector<RecordValue> seen;
    unsigned version = 1;
    std::vector<Form> forms;
};

}  // namespace orva3::log
