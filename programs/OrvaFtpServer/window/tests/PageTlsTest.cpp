// The TLS page in a real sheet: filled from the TLS settings without
// counting as an edit, the certificate in use shown and read again when the
// page comes back, the lock while the server runs, and Apply with its check
// of the file names.
#include <filesystem>

#include <win32/path.h>

#include "../../records/CommandId.h"
#include "../PageTls.h"
#include "orva3/ShownPath.h"
#include "PageDriver.h"
#include "orva3/net/TlsCertificate.h"

using namespace CommandId;
using namespace pagetest;

namespace {

struct PageTlsTest : RecordTest {
    PageTls page;
    orva3::windows::PropertyPage other;
    Sheet sheet;
    MessageBoxes boxes;
    std::filesystem::path folder;
    std::string certificate;  // Win32 forms
    std::string key;
    HWND window = nullptr;

    void SetUp() override
    {
        RecordTest::SetUp();
        char pattern[] = "/tmp/orvatlspageXXXXXX";
        folder = mkdtemp(pattern);
        win32::fromLinuxPath((folder / "server.crt").string(), certificate);
        win32::fromLinuxPath((folder / "server.key").string(), key);
        dataTls.setEnabled(true);
        dataTls.setRequireLogin(true);
        dataTls.setCertificateFile(certificate);
        dataTls.setKeyFile(key);
    }

    void TearDown() override
    {
        sheet.close();
        std::filesystem::remove_all(folder);
        RecordTest::TearDown();
    }

    void open()
    {
        sheet.open({{&page, "TLS"}, {&other, "その他"}});
        window = page.getWindow();
        ASSERT_NE(nullptr, window);
    }

    void makeCertificate()
    {
        std::string reason;
        ASSERT_TRUE(orva3::net::TlsCertificate::create(certificate, key, "page.example", reason)) << reason;
    }

    HWND item(int id) { return GetDlgItem(window, id); }
    std::string text(int id) { return win32::testing::windowText(item(id)); }
    bool checked(int id) { return SendMessageA(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

TEST_F(PageTlsTest, ControlsShowTheSettingsAndTheCertificateAndFillingThemIsNoEdit)
{
    makeCertificate();
    open();
    EXPECT_TRUE(checked(ID_TLS_ENABLE));
    EXPECT_TRUE(checked(ID_TLS_REQUIRE_LOGIN));
    EXPECT_FALSE(checked(ID_TLS_REQUIRE_DATA));
    // As Linux writes them, each with its caret at its end, where a long
    // path is shown.
    for (auto [id, path] : {std::pair{ID_CERTIFICATE_BOX, certificate}, std::pair{ID_KEY_BOX, key}}) {
        EXPECT_EQ(orva3::ShownPath::toShown(path), text(id));
        DWORD start = 0, end = 0;
        SendMessageA(item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(text(id).size(), start);
        EXPECT_EQ(text(id).size(), end);
    }
    // A visit marks nothing: Apply stays grey.
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());

    orva3::net::TlsCertificate::Info info;
    std::string reason;
    ASSERT_TRUE(orva3::net::TlsCertificate::read(certificate, info, reason));
    EXPECT_EQ("CN=page.example", text(ID_SUBJECT_VALUE));
    EXPECT_EQ(info.notAfter + " (UTC)", text(ID_EXPIRY_VALUE));
    // The fingerprint on two lines of sixteen pairs.
    const std::string shown = text(ID_FINGERPRINT_VALUE);
    EXPECT_EQ(info.fingerprint.substr(0, 47) + "\r\n" + info.fingerprint.substr(48), shown);
    EXPECT_EQ("サブジェクト：", text(ID_SUBJECT_LABEL));
    EXPECT_EQ("SHA-256：", text(ID_FINGERPRINT_LABEL));
}

TEST_F(PageTlsTest, WithoutACertificateThePageSaysSoAndReadsItAgainWhenShownAgain)
{
    open();
    EXPECT_EQ(PageTls::NO_CERTIFICATE_TEXT, text(ID_SUBJECT_VALUE));
    EXPECT_EQ("", text(ID_FINGERPRINT_VALUE));
    // The server made one at its start meanwhile.
    makeCertificate();
    sheet.showPage(1);
    sheet.showPage(0);
    EXPECT_EQ("CN=page.example", text(ID_SUBJECT_VALUE));
    EXPECT_EQ(0, isDirty);
}

TEST_F(PageTlsTest, EveryEditMarksThePageChanged)
{
    open();
    for (int id : {ID_TLS_ENABLE, ID_TLS_REQUIRE_LOGIN, ID_TLS_REQUIRE_DATA}) {
        isDirty = 0;
        win32::testing::clickButton(item(id));
        EXPECT_EQ(1, isDirty) << id;
    }
    isDirty = 0;
    win32::testing::typeText(item(ID_KEY_BOX), "x");
    EXPECT_EQ(1, isDirty);
    EXPECT_TRUE(sheet.isApplyEnabled());
}

TEST_F(PageTlsTest, EditingIsLockedWhileTheServerRuns)
{
    const int editing[] = {ID_TLS_ENABLE, ID_TLS_REQUIRE_LOGIN, ID_TLS_REQUIRE_DATA, ID_CERTIFICATE_BOX, ID_KEY_BOX};
    serverStateText = SERVER_STATE_RUNNING;
    open();
    for (int id : editing) EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(item(ID_CERTIFICATE_LABEL)));
    EXPECT_TRUE(sheet.apply());
    EXPECT_TRUE(dataTls.isEnabled());

    serverStateText = SERVER_STATE_STOPPED;
    sheet.showPage(1);
    sheet.showPage(0);
    for (int id : editing) EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
}

TEST_F(PageTlsTest, ApplyStoresTheValues)
{
    open();
    win32::testing::clickButton(item(ID_TLS_REQUIRE_LOGIN));
    win32::testing::clickButton(item(ID_TLS_REQUIRE_DATA));
    // Typed as Linux writes them; the stored form has its drive.
    setText(item(ID_CERTIFICATE_BOX), "/etc/orva/server.pem");
    setText(item(ID_KEY_BOX), "/etc/orva/server.key");
    EXPECT_TRUE(sheet.apply());
    EXPECT_TRUE(dataTls.isEnabled());
    EXPECT_FALSE(dataTls.isRequireLogin());
    EXPECT_TRUE(dataTls.isRequireData());
    EXPECT_EQ("C:\\etc\\orva\\server.pem", dataTls.getCertificateFile());
    EXPECT_EQ("C:\\etc\\orva\\server.key", dataTls.getKeyFile());
    EXPECT_EQ(0, isDirty);
    EXPECT_TRUE(boxes.taken().empty());
    // Another certificate file: none there, and the page says so.
    EXPECT_EQ(PageTls::NO_CERTIFICATE_TEXT, text(ID_SUBJECT_VALUE));
}

TEST_F(PageTlsTest, ApplyRefusesUnusableFilesNamingThemAndKeepsTheSettings)
{
    struct Case {
        int id;
        const char* value;
        const char* named;
    };
    const Case cases[] = {
        {ID_CERTIFICATE_BOX, "", "証明書ファイル"},
        {ID_CERTIFICATE_BOX, "server.crt", "証明書ファイル"},
        {ID_KEY_BOX, "\\cnf\\server.key", "秘密鍵ファイル"},
        {ID_KEY_BOX, "", "秘密鍵ファイル"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        expectApplyRefused(sheet, boxes, item(c.id), c.value, c.named);
        EXPECT_EQ(certificate, dataTls.getCertificateFile());
        EXPECT_EQ(key, dataTls.getKeyFile());
    }
    // The same file for both.
    expectApplyRefused(sheet, boxes, item(ID_KEY_BOX), certificate, "別のファイル");
    // With TLS off the names are not used, and not checked.
    win32::testing::clickButton(item(ID_TLS_ENABLE));
    EXPECT_TRUE(sheet.apply());
    EXPECT_FALSE(dataTls.isEnabled());
}

}  // namespace
