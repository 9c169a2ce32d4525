/*
 * Checks the administrator password from the bottom up: the key derivation, the text form of a
 * stored hash, and then the settings and the dialog that use them. The fixture's tests share one
 * stored entry, General/Password, which is cleared around each of them. They write that entry
 * before they create the settings objects, and read it back to see what was saved. A scripted
 * prompt plays the user, so each expected dialog must be announced before CheckAdminPassword is
 * called.
 */
#include "settings/AdministerPassword.h"
#include "settings/LumaxisProperties.h"
#include "libs/util/PasswordHash.h"

#include "libs/util/ConfigFile.h"

#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

using settingsstores::configText;

// The published PBKDF2-HMAC-SHA256 vectors.
TEST(PasswordHashTest, DerivationMatchesPublishedVectors)
{
    struct Case
    {
        const char *password;
        const char *salt;
        int iterations;
        // In bytes, so the hex text has twice as many digits. SHA-256 yields 32 bytes at a time;
        // the cases of 64 therefore also check the second block and how the blocks are joined.
        int length;
        const char *hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(passwordhash::pbkdf2Sha256(c.password, c.salt, c.iterations, c.length).toHex(), QByteArray(c.hex))
            << c.password << " " << c.iterations;
    }
}

TEST(PasswordHashTest, HashNamesItsSchemeAndNeverHoldsThePassword)
{
    const QString password = QStringLiteral("Micro$cope-2024");
    const QString first = passwordhash::hash(password);
    const QString second = passwordhash::hash(password);

    EXPECT_TRUE(first.startsWith(passwordhash::schemePrefix()));
    // Scheme, iteration count, salt and key. The password has a '$' of its own, so it would also
    // upset this count if it got into the text; Base64 has no such character, which keeps the
    // split unambiguous.
    EXPECT_EQ(first.split(QLatin1Char('$')).size(), 4);
    EXPECT_NE(first, second) << "every hash has its own salt";
    EXPECT_FALSE(first.contains(password));
    // Salt and key are Base64 texts, so a password that was merely encoded would look like one of
    // them.
    EXPECT_FALSE(first.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    EXPECT_TRUE(passwordhash::isHashed(first));

    EXPECT_TRUE(passwordhash::matches(first, password));
    EXPECT_TRUE(passwordhash::matches(second, password));
    EXPECT_FALSE(passwordhash::matches(first, QStringLiteral("micro$cope-2024")));
    EXPECT_FALSE(passwordhash::matches(first, password + QLatin1Char(' ')));
    EXPECT_FALSE(passwordhash::matches(first, QString()));

    // An empty password has no hash: the empty text itself is what stands for "no password" in the
    // settings.
    EXPECT_EQ(passwordhash::hash(QString()), QString());
}

// A new hash in the tests has the tests' own count (the program's is checked in tests/app); a stored hash
// is checked with the count it names, so one of the full cost still matches.
TEST(PasswordHashTest, TheTestsHashAtTheirOwnCostAndStoredCountsStillHold)
{
    EXPECT_EQ(passwordhash::iterations(), 1000);
    const QString made = passwordhash::hash(QStringLiteral("abc"));
    EXPECT_TRUE(made.startsWith(passwordhash::schemePrefix() + QStringLiteral("1000$"))) << qPrintable(made);

    const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
    // Put together by hand in the stored form, with a count other than the current 1000. Checking
    // it with iterations() in place of its own count would derive a different key and refuse the
    // right password.
    const QString full = passwordhash::schemePrefix() + QStringLiteral("200000$") + QString::fromLatin1(salt.toBase64())
                       + QLatin1Char('$')
                       + QString::fromLatin1(passwordhash::pbkdf2Sha256("abc", salt, 200000, 32).toBase64());
    EXPECT_TRUE(passwordhash::matches(full, QStringLiteral("abc")));
    EXPECT_FALSE(passwordhash::matches(full, QStringLiteral("abd")));
}

TEST(PasswordHashTest, DamagedHashesMatchNothing)
{
    const QString good = passwordhash::hash(QStringLiteral("abc"));
    const QStringList parts = good.split(QLatin1Char('$'));
    const QString prefix = passwordhash::schemePrefix();
    // Each entry spoils one thing in a good hash and is tried with the right password, so only the
    // damage can be the reason for the refusal. In order: nothing after the scheme, a single
    // field, no key, a count of zero, a negative count, a huge count, a salt that is not Base64, a
    // different key, and a field too many. The huge count has to be refused before deriving, or
    // the test would sit through almost a billion rounds.
    const QStringList damaged = {
        prefix,
        prefix + QStringLiteral("abc"),
        prefix + parts[1] + QLatin1Char('$') + parts[2],
        prefix + QStringLiteral("0$") + parts[2] + QLatin1Char('$') + parts[3],
        prefix + QStringLiteral("-5$") + parts[2] + QLatin1Char('$') + parts[3],
        prefix + QStringLiteral("999999999$") + parts[2] + QLatin1Char('$') + parts[3],
        prefix + parts[1] + QStringLiteral("$***$") + parts[3],
        prefix + parts[1] + QLatin1Char('$') + parts[2] + QStringLiteral("$c2hvcnQ="),
        prefix + parts[1] + QLatin1Char('$') + parts[2] + QLatin1Char('$') + parts[3] + QStringLiteral("$x"),
    };
    for (const QString &stored : damaged)
        EXPECT_FALSE(passwordhash::matches(stored, QStringLiteral("abc"))) << qPrintable(stored);
}

class AdminPasswordTest : public ::testing::Test
{
protected:
    // Cleared before as well as after, so neither an entry left by another test nor one written
    // here can decide a result.
    void SetUp() override { settingsstores::clear(); }
    void TearDown() override { settingsstores::clear(); }

    static void setStoredPassword(const QString &stored)
    {
        // A fatal assertion leaves only this helper, not the test that called it; the test goes on
        // with the entry unwritten.
        ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("General"), QStringLiteral("Password"), stored));
    }

    // The dialog answered with a typed text and OK or Cancel.
    static void expectPasswordDialog(ScriptedPromptsGuard &prompts, const QString &typed, int result)
    {
        // The callback runs later, when the dialog opens, so it holds its own copy of the text. It
        // only fills in the field; `result` decides between OK and Cancel.
        prompts.expectDialog(QStringLiteral("CAdministerPassword"), result, [typed](QDialog &dialog) {
            auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Password"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Access validation"));
            edit->setText(typed);
        });
    }
};

TEST_F(AdminPasswordTest, NoPasswordGrantsWithoutAsking)
{
    CLumaxisProperties properties;
    ScriptedPromptsGuard prompts; // any prompt fails the test
    // The answer is 1 for granted and 0 for refused.
    EXPECT_EQ(properties.CheckAdminPassword(), 1);
    EXPECT_TRUE(prompts.seen().isEmpty());
}

TEST_F(AdminPasswordTest, DialogGrantsOnlyTheExactPasswordWithOk)
{
    struct Case
    {
        const char *name;
        QString typed;
        int result;
        int granted;
    };
    // The right password comes first and the same properties object serves all cases, so a grant
    // that was remembered would show up as a failure in the next one. The Cancel case types the
    // right text, which leaves the button as the only ground for refusal.
    const Case cases[] = {
        {"right password", QStringLiteral("Lab-Admin"), QDialog::Accepted, 1},
        {"wrong password", QStringLiteral("guess"), QDialog::Accepted, 0},
        {"letter case differs", QStringLiteral("lab-admin"), QDialog::Accepted, 0},
        {"nothing typed", QString(), QDialog::Accepted, 0},
        {"Cancel with the right password", QStringLiteral("Lab-Admin"), QDialog::Rejected, 0},
    };
    setStoredPassword(passwordhash::hash(QStringLiteral("Lab-Admin")));
    CLumaxisProperties properties;
    for (const Case &c : cases) {
        ScriptedPromptsGuard prompts;
        expectPasswordDialog(prompts, c.typed, c.result);
        EXPECT_EQ(properties.CheckAdminPassword(), c.granted) << c.name;
    }
}

TEST_F(AdminPasswordTest, PasswordInTheClearUnlocksOnceAndIsThenStoredAsAHash)
{
    // The refused attempt has to come first: after a successful one the clear text is gone, and
    // its survival could no longer be checked.
    setStoredPassword(QStringLiteral("OldSecret"));
    CLumaxisProperties properties;
    EXPECT_TRUE(properties.m_SystemSettings.IsPasswordInClear());
    {
        ScriptedPromptsGuard prompts;
        expectPasswordDialog(prompts, QStringLiteral("oldsecret"), QDialog::Accepted);
        EXPECT_EQ(properties.CheckAdminPassword(), 0);
    }
    EXPECT_EQ(configText(QStringLiteral("General"), QStringLiteral("Password")), QStringLiteral("OldSecret"))
        << "a refused attempt changes nothing";
    {
        ScriptedPromptsGuard prompts;
        expectPasswordDialog(prompts, QStringLiteral("OldSecret"), QDialog::Accepted);
        EXPECT_EQ(properties.CheckAdminPassword(), 1);
    }
    // Read from the store and not from `properties`, which shows that the grant itself wrote the
    // hash, without a call to Save.
    const QString stored = configText(QStringLiteral("General"), QStringLiteral("Password"));
    EXPECT_TRUE(passwordhash::isHashed(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("OldSecret")));

    // The same password still opens, in this run and in the next.
    {
        ScriptedPromptsGuard prompts;
        expectPasswordDialog(prompts, QStringLiteral("OldSecret"), QDialog::Accepted);
        EXPECT_EQ(properties.CheckAdminPassword(), 1);
    }
    // A fresh object knows only what was stored, so it stands for a restart of the program.
    CLumaxisProperties nextRun;
    ScriptedPromptsGuard prompts;
    expectPasswordDialog(prompts, QStringLiteral("OldSecret"), QDialog::Accepted);
    EXPECT_EQ(nextRun.CheckAdminPassword(), 1);
}

TEST_F(AdminPasswordTest, SavingTheSystemSettingsStoresAClearPasswordAsAHash)
{
    setStoredPassword(QStringLiteral("OldSecret"));
    {
        CSystemSettings settings;
        // No password is typed or set here; loading the clear text and saving it again must be
        // enough to convert it.
        settings.Save();
    }
    const QString stored = configText(QStringLiteral("General"), QStringLiteral("Password"));
    EXPECT_TRUE(passwordhash::isHashed(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("OldSecret")));
    EXPECT_TRUE(CSystemSettings().PasswordMatches(QStringLiteral("OldSecret")));
}

TEST_F(AdminPasswordTest, SettingAndRemovingThePassword)
{
    CSystemSettings settings;
    EXPECT_FALSE(settings.HasPassword());
    // Without a password even an empty input does not match. Access is then granted because
    // nothing is set, not because the texts agree.
    EXPECT_FALSE(settings.PasswordMatches(QString()));

    settings.SetPassword(QStringLiteral("New one"));
    settings.Save();
    const QString stored = configText(QStringLiteral("General"), QStringLiteral("Password"));
    EXPECT_TRUE(passwordhash::isHashed(stored));
    EXPECT_NE(stored, QStringLiteral("New one"));
    EXPECT_TRUE(CSystemSettings().PasswordMatches(QStringLiteral("New one")));

    // Setting an empty password removes it: the entry becomes empty, not the hash of an empty
    // text. The prompt guard below announces no dialog, so the grant must come without asking.
    settings.SetPassword(QString());
    settings.Save();
    EXPECT_EQ(configText(QStringLiteral("General"), QStringLiteral("Password")), QString());
    CLumaxisProperties properties;
    ScriptedPromptsGuard prompts;
    EXPECT_EQ(properties.CheckAdminPassword(), 1);
}

} // namespace
