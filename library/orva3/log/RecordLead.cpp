#include "orva3/log/RecordLead.h"

namespace orva3::log {

void RecordLead::set(RecordValues values)
{
    // Every text first, then the views of them: a view of a short text
    // lies inside the string object itself.
    texts.clear();
    texts.reserve(values.size() * 2);
    for (const RecordValue& value : values) {
        texts.emplace_back(value.key);
        texts.emplace_back(value.value);
    }
    seen.clear();
    for (std::size_t at = 0; at < texts.size(); at += 2) seen.push_back({texts[at], texts[at + 1]});
    ++version;
}

RecordLead::Form& RecordLead::addForm(const RecordPlace& place, unsigned catalogue, bool& stale)
{
    forms.emplace_back();
    Form& form = forms.back();
    form.place = &place;
    form.catalogue = catalogue;
    form.version = version;
    stale = true;
    return form;
}

}  // namespace orva3::log
