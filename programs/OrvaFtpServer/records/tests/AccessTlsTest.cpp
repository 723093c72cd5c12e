/*
 * Checks that TLS settings survive a write and a read, that a failed read leaves a cleared record,
 * and that empty file paths get their defaults. Reading and filling are separate steps: the read
 * leaves a path empty when none was given, and fillDefaultFiles puts in the standard one under the
 * data folder. A caller that needs real paths has to make the second call after the first.
 */
#include "../AccessTls.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

class AccessTlsTest : public records_test::TempFolderTest {};

TEST_F(AccessTlsTest, EverySettingRoundTripsInShiftJisWithCrLf)
{
    DataTls tls;
    tls.setEnabled(true);
    tls.setRequireLogin(true);
    tls.setRequireData(false);
    // The path mixes double-byte characters with < and >, which would break the XML if they were
    // written unescaped.
    tls.setCertificateFile("C:\\データ\\cnf\\server <1>.crt");
    tls.setKeyFile("C:\\データ\\cnf\\server.key");
    AccessTls access;
    ASSERT_EQ(1, access.write(path("tls.xml"), tls));
    const std::string file = readRaw("tls.xml");
    EXPECT_EQ(0u, file.find("<?xml"));
    EXPECT_NE(std::string::npos, file.find("shift-jis"));
    EXPECT_NE(std::string::npos, file.find("<application>\r\n"));
    EXPECT_EQ(std::string::npos, file.find("\n\n"));
    EXPECT_NE(std::string::npos, file.find("\x83\x66\x81\x5B\x83\x5E"));  // "データ" in Shift_JIS
    // Written in the fixed order.
    EXPECT_LT(file.find("<enabled>TRUE</enabled>"), file.find("<requireLogin>TRUE</requireLogin>"));
    // Only the opening tag is looked for on one side, as the value was already matched in the
    // comparison before it.
    EXPECT_LT(file.find("<requireLogin>"), file.find("<requireData>FALSE</requireData>"));
    EXPECT_LT(file.find("<requireData>"), file.find("<certificateFile>"));
    EXPECT_LT(file.find("<certificateFile>"), file.find("<keyFile>"));

    DataTls read;
    EXPECT_EQ(0, access.read(path("tls.xml"), read));
    EXPECT_EQ(XmlReadState::LOADED, access.getReadState());
    EXPECT_TRUE(read.isEnabled());
    EXPECT_TRUE(read.isRequireLogin());
    EXPECT_FALSE(read.isRequireData());
    EXPECT_EQ("C:\\データ\\cnf\\server <1>.crt", read.getCertificateFile());
    EXPECT_EQ("C:\\データ\\cnf\\server.key", read.getKeyFile());
}

TEST_F(AccessTlsTest, MissingAndBrokenFilesAreToldApartAndLeaveTheRecordCleared)
{
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        int result;
        int state;
    };
    // The malformed file does contain enabled TRUE, yet the record must come back disabled: values
    // met before the error are not kept. The result is -1 for both kinds of failure, so a caller
    // needs the state to tell them apart.
    const Case cases[] = {
        {"missing.xml", nullptr, -1, XmlReadState::MISSING},
        {"malformed.xml", "<application><tls><enabled>TRUE</enabled></tls>", -1, XmlReadState::BROKEN},
        {"empty.xml", "", -1, XmlReadState::BROKEN},
        {"foreign.xml", "<accounts/>", -1, XmlReadState::BROKEN},
        {"bare.xml", "<application/>", 0, XmlReadState::LOADED},
    };
    for (const Case& each : cases) {
        if (each.bytes != nullptr) writeRaw(each.name, each.bytes);
        DataTls record;
        // Set beforehand so that the cleared values below can come only from the read.
        record.setEnabled(true);
        record.setKeyFile("C:\\k");
        AccessTls reader;
        EXPECT_EQ(each.result, reader.read(path(each.name), record)) << each.name;
        EXPECT_EQ(each.state, reader.getReadState()) << each.name;
        EXPECT_FALSE(record.isEnabled()) << each.name;
        EXPECT_EQ("", record.getKeyFile()) << each.name;
    }
}

TEST_F(AccessTlsTest, DefaultFilesFillOnlyWhatIsEmpty)
{
    DataTls tls;
    // The key file is the caller's own and must stay, while the certificate path is left empty and
    // is built from the data folder, "\cnf\" and the standard name.
    tls.setKeyFile("C:\\keys\\own.key");
    tls.fillDefaultFiles("C:\\data");
    EXPECT_EQ("C:\\data\\cnf\\OrvaFtpServer.crt", tls.getCertificateFile());
    EXPECT_EQ("C:\\keys\\own.key", tls.getKeyFile());
}
