// The registry's exposition as Prometheus reads it: every family declared
// with its HELP and TYPE (also before its first count), its series with
// their labels in the order given, values escaped, counts from many threads
// all kept.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../MetricsRegistry.h"

// Declared in the order b, a, c, the families come out as a, b, c, and within b_total the failed
// series precedes ok although ok was counted first. The whole text is compared, so a change of
// spacing, order or line ending fails here.
TEST(MetricsRegistry, ExpositionListsFamiliesInNameOrderWithTheirSeries)
{
    MetricsRegistry registry;
    registry.declare("b_total", MetricsRegistry::Type::COUNTER, "Bs.");
    registry.declare("a_now", MetricsRegistry::Type::GAUGE, "As now.");
    registry.declare("c_total", MetricsRegistry::Type::COUNTER, "Never counted.");
    // The expected text still has "Bs." and counter for b_total: a second declaration replaces
    // neither help nor type.
    registry.declare("b_total", MetricsRegistry::Type::GAUGE, "declared again: no change");
    registry.add("b_total", {{"listener", "ftp"}, {"result", "ok"}}, 3);
    // With no amount given the count rises by one, hence the 1 expected for failed.
    registry.add("b_total", {{"listener", "ftp"}, {"result", "failed"}});
    // series() and add() reach the same unlabelled value: set to 7, then -2 added, gives the 5
    // expected.
    registry.series("a_now", {}).set(7);
    registry.add("a_now", {}, -2);
    EXPECT_EQ("# HELP a_now As now.\n"
              "# TYPE a_now gauge\n"
              "a_now 5\n"
              "# HELP b_total Bs.\n"
              "# TYPE b_total counter\n"
              "b_total{listener=\"ftp\",result=\"failed\"} 1\n"
              "b_total{listener=\"ftp\",result=\"ok\"} 3\n"
              "# HELP c_total Never counted.\n"
              "# TYPE c_total counter\n",
              registry.exposition());
}

TEST(MetricsRegistry, LabelValuesAreEscaped)
{
    // Seven characters go in (a, backslash, b, quote, c, newline, d) and ten come out, since
    // backslash, quote and newline each become two.
    EXPECT_EQ("a\\\\b\\\"c\\nd", MetricsRegistry::escapeLabelValue("a\\b\"c\nd"));
    MetricsRegistry registry;
    registry.declare("x_total", MetricsRegistry::Type::COUNTER, "X.");
    registry.add("x_total", {{"command", "ST\"OR"}});
    EXPECT_NE(std::string::npos, registry.exposition().find("x_total{command=\"ST\\\"OR\"} 1\n"));
}

TEST(MetricsRegistry, AFamilyNobodyDeclaredIsAFault)
{
    MetricsRegistry registry;
    // The throw makes a misspelt family name show up at once, where a silent new family would have
    // no HELP or TYPE.
    EXPECT_THROW(registry.add("undeclared_total", {}), std::logic_error);
}

TEST(MetricsRegistry, CountsFromManyThreadsAreAllKept)
{
    MetricsRegistry registry;
    registry.declare("n_total", MetricsRegistry::Type::COUNTER, "N.");
    std::vector<std::thread> threads;
    // Threads 0 and 2 count as even, 1 and 3 as odd, so each series gets 2 x 1000. The labels are
    // looked up at each add, which also has the threads compete to create the two series.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&registry, t] {
            for (int i = 0; i < 1000; ++i) registry.add("n_total", {{"kind", t % 2 == 0 ? "even" : "odd"}});
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(2000, registry.series("n_total", {{"kind", "even"}}).get());
    EXPECT_EQ(2000, registry.series("n_total", {{"kind", "odd"}}).get());
}

TEST(MetricsRegistry, ConstantLabelsComeFirstOnEverySeriesAndCollectorsRunBeforeEachExposition)
{
    MetricsRegistry registry;
    registry.declare("up", MetricsRegistry::Type::GAUGE, "Up.");
    registry.declare("r_total", MetricsRegistry::Type::COUNTER, "R.");
    registry.add("r_total", {{"listener", "ftp"}});
    int state = 1;
    // The collector calls series() while exposition() is running, so the registry must allow that
    // call from inside a collector.
    registry.setCollector("store", [&] { registry.series("up", {}).set(state); });
    // Set after r_total was already counted, the node label is still expected on that series,
    // ahead of its own listener label.
    registry.setConstantLabels({{"node", "ftp1-3f2a9c1e@*:21"}});
    EXPECT_EQ("# HELP r_total R.\n"
              "# TYPE r_total counter\n"
              "r_total{node=\"ftp1-3f2a9c1e@*:21\",listener=\"ftp\"} 1\n"
              "# HELP up Up.\n"
              "# TYPE up gauge\n"
              "up{node=\"ftp1-3f2a9c1e@*:21\"} 1\n",
              registry.exposition());
    state = 0;
    EXPECT_NE(std::string::npos, registry.exposition().find("up{node=\"ftp1-3f2a9c1e@*:21\"} 0\n"));
    // Removed, it is not called again.
    registry.setCollector("store", nullptr);
    // The state is 1 again but the gauge stays at 0: removing a collector keeps the last value it
    // set.
    state = 1;
    EXPECT_NE(std::string::npos, registry.exposition().find("up{node=\"ftp1-3f2a9c1e@*:21\"} 0\n"));
}
