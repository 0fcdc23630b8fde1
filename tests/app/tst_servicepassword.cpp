/*
 * Checks the text form and the matching rules of a service password of exactly five ASCII digits.
 * Tests build a value with from_plain or from_stored, then judge it through verify, is_present and
 * the text from stored. That text has four fields split by '$': scheme, rounds, salt and hash, and
 * the data rows damage one field at a time. The last test covers the one process-wide password,
 * which set_service_password replaces as a whole.
 */
#include "servicepassword.h"

#include <QTest>

namespace {
// Few rounds keep the tests quick; the stored count is what verification uses.
constexpr int quick = 1000;
} // namespace

class ServicePasswordTest : public QObject
{
    Q_OBJECT

private slots:
    // A bare five-digit value counts as a plain password and is hashed while it is read, with the
    // default round count, so stored no longer shows it. The leading zero matters: the password is
    // text, and 04711 read as a number would lose a digit.
    void legacyPlainValue_isHashedAtOnceAndStillVerifies()
    {
        const ServicePassword p = ServicePassword::from_stored(QStringLiteral("04711"));
        QVERIFY(p.is_present());
        QVERIFY(p.is_usable());
        QVERIFY(p.stored().startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(ServicePassword::default_iterations)));
        QVERIFY(!p.stored().contains(QStringLiteral("04711")));
        QVERIFY(p.verify(QStringLiteral("04711")));
        QVERIFY(!p.verify(QStringLiteral("04712")));
    }

    // Each wrong candidate is a near miss of 13579. The padded row shows that blanks are not
    // trimmed, and the longer row that a matching prefix is not enough.
    void verify_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same") << "13579" << true;
        QTest::newRow("last digit differs") << "13578" << false;
        QTest::newRow("first digit differs") << "03579" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("padded") << " 13579" << false;
        QTest::newRow("longer") << "135790" << false;
    }
    void verify()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, accepted);
        const ServicePassword set = ServicePassword::from_plain(QStringLiteral("13579"), quick);
        QCOMPARE(set.verify(candidate), accepted);
        // The same answer after a trip through the settings file.
        QCOMPARE(ServicePassword::from_stored(set.stored()).verify(candidate), accepted);
    }

    // Text that is already hashed must come back as it was, with its own 1000 rounds and its own
    // salt. Hashing it again on reading would change the settings file at every start.
    void sameStoredText_isReadBackUnchanged()
    {
        const ServicePassword set = ServicePassword::from_plain(QStringLiteral("13579"), quick);
        QCOMPARE(ServicePassword::from_stored(set.stored()).stored(), set.stored());
    }

    void twoHashesOfOnePassword_useDifferentSalts()
    {
        const ServicePassword a = ServicePassword::from_plain(QStringLiteral("24680"), quick);
        const ServicePassword b = ServicePassword::from_plain(QStringLiteral("24680"), quick);
        const QStringList pa = a.stored().split(QLatin1Char('$'));
        const QStringList pb = b.stored().split(QLatin1Char('$'));
        QCOMPARE(pa.size(), 4);
        QCOMPARE(pb.size(), 4);
        // Index 2 is the salt and index 3 the hash, which differs because the salt goes into it.
        QVERIFY(pa[2] != pb[2]);
        QVERIFY(pa[3] != pb[3]);
        QVERIFY(a.verify(QStringLiteral("24680")));
        QVERIFY(b.verify(QStringLiteral("24680")));
    }

    void malformedPlainPassword_givesNoPassword_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("four digits") << "1234";
        QTest::newRow("six digits") << "123456";
        QTest::newRow("letter") << "12a45";
        QTest::newRow("blank inside") << "12 45";
        // Five characters that Unicode also classes as digits, so neither a length check nor
        // QChar::isDigit would refuse them.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢٣٤٥");
        QTest::newRow("empty") << "";
    }
    void malformedPlainPassword_givesNoPassword()
    {
        QFETCH(QString, plain);
        QVERIFY(!ServicePassword::is_well_formed(plain));
        const ServicePassword p = ServicePassword::from_plain(plain, quick);
        QVERIFY(!p.is_present());
        // For the empty row this asks an absent password to match empty input, which must fail
        // too.
        QVERIFY(!p.verify(plain));
    }

    // The first two rows offer the stored text itself as candidate, so a fallback to plain
    // comparison would show up. The others offer the right password, 11111, so only the damaged
    // field can cause the refusal.
    void unusableStoredText_isKeptButVerifiesNothing_data()
    {
        const ServicePassword good = ServicePassword::from_plain(QStringLiteral("11111"), quick);
        const QStringList parts = good.stored().split(QLatin1Char('$'));
        QString flipped_hash = parts[3];
        // Swaps the first character for one that surely differs, A for B and anything else for A,
        // and keeps the length, so only the comparison of hashes can notice.
        flipped_hash[0] = flipped_hash[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("candidate");
        QTest::newRow("six digits") << "111111"
                                    << "111111";
        QTest::newRow("letters") << "abcde"
                                 << "abcde";
        QTest::newRow("other scheme") << QStringList { "pbkdf2-sha1", parts[1], parts[2], parts[3] }.join('$')
                                      << "11111";
        QTest::newRow("zero rounds") << QStringList { parts[0], "0", parts[2], parts[3] }.join('$') << "11111";
        // One above the limit is the smallest round count that must be refused.
        QTest::newRow("too many rounds")
            << QStringList { parts[0], QString::number(ServicePassword::max_iterations + 1), parts[2], parts[3] }.join(
                   '$')
            << "11111";
        QTest::newRow("short hash") << QStringList { parts[0], parts[1], parts[2], "AAAA" }.join('$') << "11111";
        QTest::newRow("tampered hash") << QStringList { parts[0], parts[1], parts[2], flipped_hash }.join('$')
                                       << "11111";
        QTest::newRow("missing field") << QStringList { parts[0], parts[1], parts[3] }.join('$') << "11111";
    }
    void unusableStoredText_isKeptButVerifiesNothing()
    {
        QFETCH(QString, stored);
        QFETCH(QString, candidate);
        const ServicePassword p = ServicePassword::from_stored(stored);
        // Bad stored text still counts as a password, unlike bad input to from_plain. A damaged
        // entry therefore locks the service access instead of reading as "none set", and its text
        // is kept as it was.
        QVERIFY(p.is_present());
        QCOMPARE(p.stored(), stored);
        QVERIFY(!p.verify(candidate));
    }

    void noPassword_verifiesNothing()
    {
        QVERIFY(!ServicePassword().verify(QString()));
        QVERIFY(!ServicePassword::from_stored(QString()).is_present());
    }

    void processPassword_isWhatWasLastSet()
    {
        set_service_password(ServicePassword::from_plain(QStringLiteral("97531"), quick));
        QVERIFY(service_password().verify(QStringLiteral("97531")));
        // An empty value must replace the earlier password, not be ignored.
        set_service_password(ServicePassword());
        QVERIFY(!service_password().is_present());
    }
};

QTEST_GUILESS_MAIN(ServicePasswordTest)
#include "tst_servicepassword.moc"
