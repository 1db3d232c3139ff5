#pragma once

#include <QByteArray>
#include <QString>

namespace velora::catalogue {

// The account site's pages. Everything they echo is escaped; a token goes into a script only as
// a JSON string that cannot end the script.
namespace account_pages {

// The cookie through which the program hands the account token to the profile page.
inline const QByteArray cookieName = "velora_account";

// The field of a form that a refusal names, by its id: it takes the cursor and is described by the
// refusal. `password` is the new password where the form changes it.
enum class Field { name, password, current };

// What a form came back with: the route that refused knows which field its words are about.
struct Refusal {
    QString words;
    Field field = Field::password;
};

QString signIn(const QString& name = {}, const Refusal& refusal = {});
QString signUp(const QString& name = {}, const Refusal& refusal = {});
// Hands the token of a fresh sign-in ("tokenSignin") or sign-up ("tokenSignup") to the program.
QString signedIn(const QString& type, const QString& token, const QString& name);
QString profile(const QString& name);
// Where the signed-in user gives the current password and the new one twice.
QString changePassword(const QString& name, const Refusal& refusal = {});
// Tells the program that the account's sign-ins ended ("userResetPassword"), and the user that
// the password was changed and to sign in again.
QString passwordChanged();

// The value of `name` in a Cookie header; empty when absent.
QString cookie(const QByteArray& header, const QByteArray& name);

} // namespace account_pages

} // namespace velora::catalogue
