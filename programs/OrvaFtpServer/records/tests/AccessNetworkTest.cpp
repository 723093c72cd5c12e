/*
 * Writes network settings to XML and reads them back, then feeds the reader hand-made files to pin
 * down what it accepts. A read first puts the record back to its defaults and then takes over the
 * values that pass their range check, so a failed read or a refused value leaves a usable record.
 * The return value tells success from failure, and the read state tells a file that is not there
 * from one that cannot be used. Records are filled with non-default values beforehand where the
 * test has to show that the read itself resets them.
 */
#include "../AccessNetwork.h"

#include <gtest/gtest.h>

#include "../NetworkCheck.h"
#include "RecordsTestSupport.h"

class AccessNetworkTest : public records_test::TempFolderTest {
protected:
    // The trace text names the file or case in a failure message, as this check is called from a
    // loop as well.
    static void expectDefaults(const DataNetwork& record, const std::string& trace)
    {
        EXPECT_TRUE(record.isUtf8Names()) << trace;
        EXPECT_EQ(49152, record.getPassivePortFirst()) << trace;
        EXPECT_EQ(65534, record.getPassivePortLast()) << trace;
        EXPECT_EQ("", record.getPassiveAddress()) << trace;
        EXPECT_EQ(0, record.getDownloadLimit()) << trace;
        EXPECT_EQ(0, record.getUploadLimit()) << trace;
        EXPECT_EQ(0, record.getServerLimit()) << trace;
        EXPECT_FALSE(record.isImplicitTlsEnabled()) << trace;
        EXPECT_EQ(990, record.getImplicitTlsPort()) << trace;
    }

    // A record with every setting away from its default.
    static DataNetwork changed()
    {
        // Because no value equals its default, a setting that is lost in writing or reading shows
        // up as a difference. 4194303 is the greatest limit the reader accepts; one more falls
        // back to 0.
        DataNetwork network;
        network.setUtf8Names(false);
        network.setPassivePortFirst(50000);
        network.setPassivePortLast(50100);
        network.setPassiveAddress("203.0.113.7");
        network.setDownloadLimit(512);
        network.setUploadLimit(4194303);
        network.setServerLimit(2048);
        network.setImplicitTlsEnabled(true);
        network.setImplicitTlsPort(9990);
        return network;
    }
};

TEST_F(AccessNetworkTest, EverySettingRoundTripsInShiftJisWithCrLfInTheFixedOrder)
{
    AccessNetwork access;
    // The two calls report success differently: write gives 1, read gives 0.
    ASSERT_EQ(1, access.write(path("network.xml"), changed()));
    const std::string file = readRaw("network.xml");
    EXPECT_EQ(0u, file.find("<?xml"));
    EXPECT_NE(std::string::npos, file.find("shift-jis"));
    EXPECT_NE(std::string::npos, file.find("<application>\r\n"));
    EXPECT_NE(std::string::npos, file.find("<network>\r\n"));
    // Two line feeds in a row would mean an empty line with bare LF ends in the CR LF output.
    EXPECT_EQ(std::string::npos, file.find("\n\n"));
    const char* const order[] = {
        "<utf8Names>FALSE</utf8Names>",
        "<passivePortFirst>50000</passivePortFirst>",
        "<passivePortLast>50100</passivePortLast>",
        "<passiveAddress>203.0.113.7</passiveAddress>",
        "<downloadLimit>512</downloadLimit>",
        "<uploadLimit>4194303</uploadLimit>",
        "<serverLimit>2048</serverLimit>",
        "<implicitTlsEnabled>TRUE</implicitTlsEnabled>",
        "<implicitTlsPort>9990</implicitTlsPort>",
    };
    // Each element must stand strictly after the one before it. Starting at 0 works for the first
    // one too, because position 0 is taken by the XML declaration.
    std::size_t previous = 0;
    for (const char* element : order) {
        const std::size_t at = file.find(element);
        ASSERT_NE(std::string::npos, at) << element;
        EXPECT_LT(previous, at) << element;
        previous = at;
    }

    DataNetwork read;
    EXPECT_EQ(0, access.read(path("network.xml"), read));
    EXPECT_EQ(XmlReadState::LOADED, access.getReadState());
    const DataNetwork expected = changed();
    EXPECT_FALSE(read.isUtf8Names());
    EXPECT_EQ(expected.getPassivePortFirst(), read.getPassivePortFirst());
    EXPECT_EQ(expected.getPassivePortLast(), read.getPassivePortLast());
    EXPECT_EQ(expected.getPassiveAddress(), read.getPassiveAddress());
    EXPECT_EQ(expected.getDownloadLimit(), read.getDownloadLimit());
    EXPECT_EQ(expected.getUploadLimit(), read.getUploadLimit());
    EXPECT_EQ(expected.getServerLimit(), read.getServerLimit());
    EXPECT_TRUE(read.isImplicitTlsEnabled());
    EXPECT_EQ(expected.getImplicitTlsPort(), read.getImplicitTlsPort());

    // The defaults are written out in full too, the empty address included.
    ASSERT_EQ(1, access.write(path("defaults.xml"), DataNetwork()));
    EXPECT_NE(std::string::npos, readRaw("defaults.xml").find("<utf8Names>TRUE</utf8Names>"));
    // Starting from changed values, the check passes only if the read replaces all nine settings.
    DataNetwork defaults = changed();
    EXPECT_EQ(0, access.read(path("defaults.xml"), defaults));
    expectDefaults(defaults, "defaults.xml");
}

TEST_F(AccessNetworkTest, MissingAndBrokenFilesAreToldApartAndLeaveTheDefaults)
{
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        int result;
        int state;
    };
    // An empty file is BROKEN and not MISSING, as is one with an unclosed or a foreign root
    // element. A bare <application/> is a valid file without settings and loads with the defaults.
    // In the last row utf8Names stands under tls, so its FALSE must not reach the network record.
    const Case cases[] = {
        {"missing.xml", nullptr, -1, XmlReadState::MISSING},
        {"malformed.xml", "<application><network><utf8Names>FALSE</utf8Names></network>", -1, XmlReadState::BROKEN},
        {"empty.xml", "", -1, XmlReadState::BROKEN},
        {"foreign.xml", "<accounts/>", -1, XmlReadState::BROKEN},
        {"bare.xml", "<application/>", 0, XmlReadState::LOADED},
        {"other-group.xml", "<application><tls><utf8Names>FALSE</utf8Names></tls></application>", 0,
         XmlReadState::LOADED},
    };
    for (const Case& each : cases) {
        if (each.bytes != nullptr) writeRaw(each.name, each.bytes);
        // The record starts away from its defaults, so finding them afterwards proves that even a
        // failed read clears what the caller passed in.
        DataNetwork record = changed();
        AccessNetwork reader;
        EXPECT_EQ(each.result, reader.read(path(each.name), record)) << each.name;
        EXPECT_EQ(each.state, reader.getReadState()) << each.name;
        expectDefaults(record, each.name);
    }
}

TEST_F(AccessNetworkTest, TheLastOfARepeatedElementWinsAndUnnamedOnesAreIgnored)
{
    // The download limit is set to 100 and then to 200, with an unknown element between them that
    // is passed over. The second network element adds its address and does not reset the 200 from
    // the first.
    writeRaw("network.xml",
             "<application><network>"
             "<downloadLimit>100</downloadLimit><colour>blue</colour><downloadLimit>200</downloadLimit>"
             "</network><network><passiveAddress>192.0.2.1</passiveAddress></network></application>");
    DataNetwork record;
    AccessNetwork reader;
    EXPECT_EQ(0, reader.read(path("network.xml"), record));
    EXPECT_EQ(200, record.getDownloadLimit());
    EXPECT_EQ("192.0.2.1", record.getPassiveAddress());
    EXPECT_EQ(49152, record.getPassivePortFirst());
}

TEST_F(AccessNetworkTest, ValuesOutOfTheirRangeKeepTheirDefaults)
{
    struct Case {
        const char* settings;
        // Expected values after the read, not the ones in the file; where a setting is refused,
        // its default stands here.
        int first, last;
        const char* address;
        int limit;
        int implicitPort;
    };
    // The two passive ports are judged as a pair: 60000 to 50000 runs backwards, and 0 or 65536
    // spoils the valid port beside it, so both go back to 49152 and 65534. Equal ports are a valid
    // range of one. The address must be a dotted IPv4 address, so a host name, ::1 and a trailing
    // x leave it empty. Limits run from 0 to 4194303, and the implicit TLS port may go up to
    // 65535.
    const Case cases[] = {
        {"<passivePortFirst>60000</passivePortFirst><passivePortLast>50000</passivePortLast>", 49152, 65534, "", 0,
         990},
        {"<passivePortFirst>0</passivePortFirst><passivePortLast>50000</passivePortLast>", 49152, 65534, "", 0, 990},
        {"<passivePortFirst>2000</passivePortFirst><passivePortLast>65536</passivePortLast>", 49152, 65534, "", 0,
         990},
        {"<passivePortFirst>2000</passivePortFirst><passivePortLast>2000</passivePortLast>", 2000, 2000, "", 0, 990},
        {"<passiveAddress>ftp.example.com</passiveAddress>", 49152, 65534, "", 0, 990},
        {"<passiveAddress>::1</passiveAddress>", 49152, 65534, "", 0, 990},
        {"<passiveAddress>010.1.1.1x</passiveAddress>", 49152, 65534, "", 0, 990},
        {"<passiveAddress>10.0.0.1</passiveAddress>", 49152, 65534, "10.0.0.1", 0, 990},
        {"<downloadLimit>-1</downloadLimit>", 49152, 65534, "", 0, 990},
        {"<downloadLimit>4194304</downloadLimit>", 49152, 65534, "", 0, 990},
        {"<downloadLimit>4194303</downloadLimit>", 49152, 65534, "", 4194303, 990},
        {"<implicitTlsPort>70000</implicitTlsPort>", 49152, 65534, "", 0, 990},
        {"<implicitTlsPort>x</implicitTlsPort>", 49152, 65534, "", 0, 990},
        {"<implicitTlsPort>65535</implicitTlsPort>", 49152, 65534, "", 0, 65535},
    };
    for (const Case& each : cases) {
        // One file per case holds just the settings under test, so the other expected values in
        // the row show that a refused value does not disturb its neighbours.
        writeRaw("network.xml", std::string("<application><network>") + each.settings + "</network></application>");
        DataNetwork record;
        AccessNetwork reader;
        // A value out of range is no read error: the result stays 0 and just that setting is
        // passed over.
        EXPECT_EQ(0, reader.read(path("network.xml"), record)) << each.settings;
        EXPECT_EQ(each.first, record.getPassivePortFirst()) << each.settings;
        EXPECT_EQ(each.last, record.getPassivePortLast()) << each.settings;
        EXPECT_EQ(each.address, record.getPassiveAddress()) << each.settings;
        EXPECT_EQ(each.limit, record.getDownloadLimit()) << each.settings;
        EXPECT_EQ(each.implicitPort, record.getImplicitTlsPort()) << each.settings;
    }
}
