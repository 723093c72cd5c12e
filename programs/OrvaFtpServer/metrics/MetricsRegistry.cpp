/*
 * Keeps families by name and, within each, a number for every distinct list of labels. One mutex
 * guards the maps, while the numbers are atomic and are changed without it once found. A reading
 * first runs the collectors under a second mutex, then writes all families as text under the
 * first.
 */
#include "MetricsRegistry.h"

#include <algorithm>
#include <stdexcept>

const char* const MetricsRegistry::CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";

MetricsRegistry& MetricsRegistry::global()
{
    static MetricsRegistry registry;
    return registry;
}

void MetricsRegistry::declare(const std::string& name, Type type, const std::string& help)
{
    std::lock_guard<std::mutex> guard(lock);
    // An existing name is left untouched, so the first declaration's type and help stand.
    auto [at, made] = families.try_emplace(name);
    if (!made) return;
    at->second.type = type;
    at->second.help = help;
}

MetricsRegistry::Series& MetricsRegistry::series(const std::string& name, const Labels& labels)
{
    std::lock_guard<std::mutex> guard(lock);
    auto family = families.find(name);
    // A name nobody declared is a programming fault, not a value to invent.
    if (family == families.end()) throw std::logic_error("metric not declared: " + name);
    // Labels are compared as an ordered list, so the same pairs in another order make a second
    // series. The number lives on the heap, so the reference handed out stays good while the maps
    // grow.
    std::unique_ptr<Series>& held = family->second.series[labels];
    if (held == nullptr) held = std::make_unique<Series>();
    return *held;
}

void MetricsRegistry::add(const std::string& name, const Labels& labels, std::int64_t amount)
{
    series(name, labels).add(amount);
}

// With series of 5 and 7 that both carry direction "in", asking for that label gives 12; no labels
// match every series. Collectors are not run here, so numbers they set are as old as the last
// exposition.
std::int64_t MetricsRegistry::sum(const std::string& name, const Labels& having) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto family = families.find(name);
    if (family == families.end()) return 0;
    std::int64_t total = 0;
    for (const auto& [labels, series] : family->second.series) {
        bool matches = true;
        for (const auto& label : having)
            matches = matches && std::find(labels.begin(), labels.end(), label) != labels.end();
        if (matches) total += series->get();
    }
    return total;
}

// One pass over the input, so the backslashes it inserts are not escaped again.
std::string MetricsRegistry::escapeLabelValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void MetricsRegistry::setConstantLabels(const Labels& labels)
{
    std::lock_guard<std::mutex> guard(lock);
    constantLabels = labels;
}

// Waits for running collectors, so once a removal returns the old function is no longer in use. A
// collector must not call this: its thread already holds the mutex.
void MetricsRegistry::setCollector(const std::string& name, std::function<void()> collector)
{
    std::lock_guard<std::mutex> guard(collectorsLock);
    if (collector)
        collectors[name] = std::move(collector);
    else
        collectors.erase(name);
}

std::string MetricsRegistry::exposition() const
{
    {
        // Released before the other mutex is taken. An exception from a collector leaves
        // exposition() without any text.
        std::lock_guard<std::mutex> guard(collectorsLock);
        for (const auto& [name, collector] : collectors) collector();
    }
    std::lock_guard<std::mutex> guard(lock);
    std::string text;
    for (const auto& [name, family] : families) {
        text += "# HELP " + name + " " + family.help + "\n";
        text += "# TYPE " + name + (family.type == Type::COUNTER ? " counter\n" : " gauge\n");
        for (const auto& [labels, series] : family.series) {
            text += name;
            if (!labels.empty() || !constantLabels.empty()) {
                text += "{";
                bool first = true;
                // The comma flag spans both lists: node "a" and direction "in" give
                // {node="a",direction="in"}.
                for (const Labels* part : {&constantLabels, &labels}) {
                    for (const auto& [key, value] : *part) {
                        if (!first) text += ",";
                        first = false;
                        text += key + "=\"" + escapeLabelValue(value) + "\"";
                    }
                }
                text += "}";
            }
            text += " " + std::to_string(series->get()) + "\n";
        }
    }
    return text;
}
