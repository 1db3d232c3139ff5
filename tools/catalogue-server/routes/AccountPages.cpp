#include "AccountPages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::catalogue::account_pages {

namespace {

QString page(const QString& title, const QString& body)
{
    return QStringLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%1</title>
<style>
body { font-family: sans-serif; color: #292E33; background: transparent; margin: 0; overflow-wrap: anywhere; }
main { max-width: 340px; margin: 40px auto; text-align: center; }
h1 { font-size: 22px; font-weight: 600; }
input, button { font-family: inherit; }
input { display: block; width: 100%; box-sizing: border-box; margin: 8px 0; padding: 8px; font-size: 14px;
        border: 1px solid #c9ccd0; border-radius: 5px; }
button { margin: 10px 4px; padding: 8px 22px; font-size: 14px; border: none; border-radius: 5px;
         color: white; background: #0076FF; }
button.plain { color: #0076FF; background: transparent; border: 1px solid #0076FF; }
.error { color: #c0392b; font-size: 13px; }
a { color: #0076FF; }
</style></head>
<body><main>%2</main></body></html>
)").arg(title.toHtmlEscaped(), body);
}

// A JSON string that may sit inside a script element.
QString scriptString(const QString& text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QLatin1Char('<'), QStringLiteral("\\u003c"))
        .replace(QLatin1Char('>'), QStringLiteral("\\u003e"))
        .replace(QLatin1Char('&'), QStringLiteral("\\u0026"));
    return json;
}

QString postScript(const QString& function, const QString& bodyExpression)
{
    return QStringLiteral("function %1() { window.webkit.messageHandlers.custom_event.postMessage({body: %2}); }")
        .arg(function, bodyExpression);
}

// A control that asks the program to close the page. Shown only where the program listens, so a
// browser that opened the page shows no control that does nothing.
QString closeControl(const QString& id, const QString& label)
{
    return QStringLiteral(R"(<button id="%1" type="button" class="plain" hidden>%2</button>
<script>(function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.custom_event)
    return;
  var control = document.getElementById('%1');
  control.hidden = false;
  control.addEventListener('click', function () { handlers.custom_event.postMessage({body: {type: 'windowClose'}}); });
})();</script>
)").arg(id, label);
}

QString formMessage(const QString& error)
{
    return error.isEmpty() ? QString() : QStringLiteral("<p class=\"error\">%1</p>\n").arg(error.toHtmlEscaped());
}

// Inside the form, after its button: a form with an empty field does not go out; the first empty
// field is named in the form's message, in the words of its `data-empty`, and takes the cursor.
constexpr auto emptyFieldsScript = R"(<script>(function () {
  var form = document.currentScript.parentNode;
  form.addEventListener('submit', function (event) {
    var fields = form.querySelectorAll('input[data-empty]');
    for (var i = 0; i < fields.length; ++i) {
      if (fields[i].value !== '')
        continue;
      event.preventDefault();
      var message = form.querySelector('p.error');
      if (!message) {
        message = document.createElement('p');
        message.className = 'error';
        form.insertBefore(message, document.getElementById('send'));
      }
      message.textContent = fields[i].dataset.empty;
      fields[i].focus();
      return;
    }
  });
})();</script>
)";

// The form of a sign-in, or of a sign-up where the password is new: asked twice, and marked so that
// a password manager offers to make and keep one rather than fill in one it holds. A name sent
// back comes with the cursor in the password, so what is typed next is not shown.
enum class Password { current, fresh };

// The name has no maxlength: a longer name pasted would be cut silently, where the service tells
// its limit.
QString form(const QString& action, const QString& name, const QString& error, const QString& submit, Password password)
{
    const QString nameFocus = name.isEmpty() ? QStringLiteral(" autofocus") : QString();
    const QString passwordFocus = name.isEmpty() ? QString() : QStringLiteral(" autofocus");
    QString html = QStringLiteral(R"(<form method="post" action="%1">
<input name="name" placeholder="Name" autocomplete="username" value="%2" data-empty="%3"%4>
)").arg(action, name.toHtmlEscaped(), password == Password::current ? QStringLiteral("Type your name.") : QStringLiteral("Choose a name."), nameFocus);
    if (password == Password::current)
        html += QStringLiteral(R"(<input name="password" type="password" placeholder="Password" autocomplete="current-password" maxlength="256" data-empty="Type your password."%1>
)").arg(passwordFocus);
    else
        html += QStringLiteral(R"(<input name="password" type="password" placeholder="Password" autocomplete="new-password" maxlength="256" data-empty="Choose a password."%1>
<input name="again" type="password" placeholder="Password again" autocomplete="new-password" maxlength="256" data-empty="Type the password again.">
)").arg(passwordFocus);
    return html + formMessage(error) + QStringLiteral("<button id=\"send\" type=\"submit\">%1</button>\n").arg(submit) +
           closeControl(QStringLiteral("cancel"), QStringLiteral("Cancel")) + QLatin1String(emptyFieldsScript) +
           QStringLiteral("</form>\n");
}

} // namespace

QString signIn(const QString& name, const QString& error)
{
    return page(QStringLiteral("Sign in"),
                QStringLiteral("<h1>Sign in to Velora</h1>\n") +
                    form(QStringLiteral("signin?app=site"), name, error, QStringLiteral("Sign in"), Password::current) +
                    QStringLiteral("<p>New here? <a id=\"signup\" href=\"signup?app=site\">Create an account</a></p>\n"));
}

QString signUp(const QString& name, const QString& error)
{
    return page(QStringLiteral("Sign up"),
                QStringLiteral("<h1>Create your account</h1>\n") +
                    form(QStringLiteral("signup?app=site"), name, error, QStringLiteral("Sign up"), Password::fresh) +
                    QStringLiteral("<p>Have an account? <a id=\"signin\" href=\"signin?app=site\">Sign in</a></p>\n"));
}

QString signedIn(const QString& type, const QString& token, const QString& name)
{
    const QString body = QStringLiteral("{type: %1, payload: %2}").arg(scriptString(type), scriptString(token));
    return page(QStringLiteral("Signed in"),
                QStringLiteral("<h1>Welcome, %1</h1>\n<p>You are signed in.</p>\n<script>%2\npost();</script>\n")
                        .arg(name.toHtmlEscaped(), postScript(QStringLiteral("post"), body)) +
                    closeControl(QStringLiteral("close"), QStringLiteral("Close")));
}

QString profile(const QString& name)
{
    const auto button = [](const char* id, const char* label, const char* type, bool plain) {
        return QStringLiteral("<button id=\"%1\"%2 onclick=\"window.webkit.messageHandlers.custom_event.postMessage("
                              "{body: {type: '%3'}})\">%4</button>\n")
            .arg(QLatin1String(id), plain ? QStringLiteral(" class=\"plain\"") : QString(), QLatin1String(type),
                 QLatin1String(label));
    };
    return page(QStringLiteral("Your account"),
                QStringLiteral("<h1>%1</h1>\n<p>Your Velora account.</p>\n").arg(name.toHtmlEscaped()) +
                    button("signout", "Sign out", "userLogout", false) +
                    QStringLiteral("<button id=\"reset\" class=\"plain\" onclick=\"location.href = 'password'\">"
                                   "Change password</button>\n") +
                    button("close", "Close", "windowClose", true));
}

QString changePassword(const QString& name, const QString& error)
{
    QString html = QStringLiteral(R"(<h1>Change your password</h1>
<p>Signed in as %1.</p>
<form method="post" action="password">
<input name="current" type="password" placeholder="Current password" autocomplete="current-password" maxlength="256" data-empty="Type your current password." autofocus>
<input name="password" type="password" placeholder="New password" autocomplete="new-password" maxlength="256" data-empty="Choose a new password.">
<input name="again" type="password" placeholder="New password again" autocomplete="new-password" maxlength="256" data-empty="Type the new password again.">
)").arg(name.toHtmlEscaped());
    html += formMessage(error) + QStringLiteral("<button id=\"send\" type=\"submit\">Change password</button>\n") +
            QLatin1String(emptyFieldsScript) +
            QStringLiteral("</form>\n"
                           "<p><a id=\"back\" href=\"account\">Back to your account</a></p>\n");
    return page(QStringLiteral("Change password"), html);
}

QString passwordChanged()
{
    const QString body = QStringLiteral("{type: %1}").arg(scriptString(QStringLiteral("userResetPassword")));
    return page(QStringLiteral("Password changed"),
                QStringLiteral("<h1>Password changed</h1>\n<p>Your password was changed, and you are signed out "
                               "everywhere. Sign in again with your new password.</p>\n<script>%1\npost();</script>\n"
                               "<p><a id=\"signin\" href=\"signin?app=site\">Sign in</a></p>\n")
                        .arg(postScript(QStringLiteral("post"), body)) +
                    closeControl(QStringLiteral("close"), QStringLiteral("Close")));
}

QString cookie(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == name)
            return QString::fromUtf8(pair.mid(equals + 1));
    }
    return {};
}

} // namespace velora::catalogue::account_pages
