#pragma once
// The server's counters and gauges, shown by the admin API's /metrics in
// the Prometheus text format. A part of the server that wants to be counted
// declares its families once (name, type, help; see FtpMetrics.cpp for the
// FTP sessions' table) and adds to a series of a family by its labels; the
// exposition lists every family in name order, each with its series.
//
// Threads: any thread adds; a series, once made, is an atomic number at a
// fixed place, so adding to it takes the registry's lock only to find it.
// Callers on a hot path keep the Series they were given. Collectors run on
// the thread that asks for the exposition, outside the registry's lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class MetricsRegistry {
public:
    enum class Type { COUNTER, GAUGE };
    // Label names and values in the order the family shows them.
    using Labels = std::vector<std::pair<std::string, std::string>>;

    class Series {
    public:
        void add(std::int64_t amount = 1) { value.fetch_add(amount, std::memory_order_relaxed); }
        void set(std::int64_t amount) { value.store(amount, std::memory_order_relaxed); }
        std::int64_t get() const { return value.load(std::memory_order_relaxed); }

    private:
        std::atomic<std::int64_t> value {0};
    };

    // The program's one registry.
    static MetricsRegistry& global();

    // Declares a family; declaring it again changes nothing. A counter's
    // name ends in "_total".
    void declare(const std::string& name, Type type, const std::string& help);
    // The series of the family with the labels, made at 0 the first time.
    // The family must have been declared.
    Series& series(const std::string& name, const Labels& labels);
    void add(const std::string& name, const Labels& labels, std::int64_t amount = 1);

    // Labels every series shows first (the server's node), as Prometheus
    // clients' constant labels; none by default.
    void setConstantLabels(const Labels& labels);
    // A function that sets gauges from a state kept elsewhere (the store's
    // reachability), called before each exposition; named so that setting
    // it again replaces it, and null removes it.
    void setCollector(const std::string& name, std::function<void()> collector);
    // The family's series that carry each of the labels, added up (0 for
    // a family not declared): the web console's charts sample these.
    std::int64_t sum(const std::string& name, const Labels& having = {}) const;

    // Every family in the Prometheus text format (version 0.0.4).
    std::string exposition() const;
    static const char* const CONTENT_TYPE;  // "text/plain; version=0.0.4; charset=utf-8"

    // A label value as the format writes it: backslash, double quote and
    // line feed escaped.
    static std::string escapeLabelValue(const std::string& value);

private:
    struct Family {
        Type type = Type::COUNTER;
        std::string help;
        std::map<Labels, std::unique_ptr<Series>> series;
    };
    mutable std::mutex lock;
    std::map<std::string, Family> families;
    Labels constantLabels;
    // Under their own lock: a collector adds to the registry.
    mutable std::mutex collectorsLock;
    std::map<std::string, std::function<void()>> collectors;
};
