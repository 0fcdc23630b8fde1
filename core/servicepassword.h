#pragma once
// The service password that guards parameter writes, kept only as a salted slow hash.
#include <QByteArray>
#include <QString>

class ServicePassword
{
public:
    static constexpr int default_iterations = 100000;
    // Stored counts beyond this are refused, so a crafted file cannot stall the program.
    static constexpr int max_iterations = 10000000;

    // No password: nothing verifies.
    ServicePassword() = default;

    // Five ASCII decimal digits.
    static bool is_well_formed(const QString &plain);

    // Hashes a well-formed password with a fresh salt; anything else gives no password.
    static ServicePassword from_plain(const QString &plain, int iterations = default_iterations);

    // Reads a settings value: the hashed form, or a legacy plain five-digit value, which is
    // hashed at once so only the hash is written back. Other text verifies nothing but is
    // kept as it was read.
    static ServicePassword from_stored(const QString &text);

    // A value was read or set (it may still be unusable).
    bool is_present() const { return !stored_.isEmpty(); }
    // A candidate can match.
    bool is_usable() const { return !hash_.isEmpty(); }

    bool verify(const QString &candidate) const;

    // "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>"
    QString stored() const { return stored_; }

private:
    static QByteArray derive(const QString &plain, const QByteArray &salt, int iterations);

    QString stored_;
    QByteArray salt_;
    QByteArray hash_;
    int iterations_ = 0;
};

// The process's service password, as read from the settings file.
const ServicePassword &service_password();
void set_service_password(const ServicePassword &password);
