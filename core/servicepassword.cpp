/*
 * Turns a five-digit password into a salted PBKDF2 hash and checks candidates against it. Both
 * factories fill in the hash only when their input passed the checks, and verify() relies on an
 * empty hash to refuse the rest. The process-wide value is a function-local static, handed out by
 * reference and replaced without a lock.
 */
#include "servicepassword.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString scheme = QStringLiteral("pbkdf2-sha256");
constexpr int salt_bytes = 16;
constexpr int hash_bytes = 32;

QByteArray fresh_salt()
{
    QByteArray salt(salt_bytes, Qt::Uninitialized);
    // fillRange() counts 32-bit words, so 16 bytes make 4. salt_bytes must stay a multiple of 4,
    // or the tail would be left uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt_bytes / 4);
    return salt;
}

// Takes the same time whatever the position of the first difference.
bool equal_in_constant_time(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

ServicePassword &current()
{
    static ServicePassword password;
    return password;
}
} // namespace

bool ServicePassword::is_well_formed(const QString &plain)
{
    if (plain.size() != 5)
        return false;
    for (const QChar c : plain) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QByteArray ServicePassword::derive(const QString &plain, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt, iterations, hash_bytes);
}

ServicePassword ServicePassword::from_plain(const QString &plain, int iterations)
{
    ServicePassword p;
    if (!is_well_formed(plain) || iterations < 1 || iterations > max_iterations)
        return p;
    p.iterations_ = iterations;
    p.salt_ = fresh_salt();
    p.hash_ = derive(plain, p.salt_, iterations);
    p.stored_ = QStringLiteral("%1$%2$%3$%4")
                    .arg(scheme)
                    .arg(iterations)
                    .arg(QString::fromLatin1(p.salt_.toBase64()), QString::fromLatin1(p.hash_.toBase64()));
    return p;
}

ServicePassword ServicePassword::from_stored(const QString &text)
{
    // A fresh salt is drawn on each such read, so stored() differs from the text passed in and
    // from one read to the next.
    if (is_well_formed(text))
        return from_plain(text);

    ServicePassword p;
    p.stored_ = text;
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != scheme)
        return p;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    // fromBase64() skips characters it does not know instead of failing, so damage is caught by
    // length: the hash must decode to exactly 32 bytes.
    if (!ok || iterations < 1 || iterations > max_iterations || salt.isEmpty() || hash.size() != hash_bytes)
        return p;
    p.iterations_ = iterations;
    p.salt_ = salt;
    p.hash_ = hash;
    return p;
}

bool ServicePassword::verify(const QString &candidate) const
{
    // Qt's PBKDF2 returns an empty array for 0 iterations, which would compare equal to the empty
    // hash of an unset password.
    if (!is_usable())
        return false;
    return equal_in_constant_time(derive(candidate, salt_, iterations_), hash_);
}

const ServicePassword &service_password()
{
    return current();
}

void set_service_password(const ServicePassword &password)
{
    current() = password;
}
