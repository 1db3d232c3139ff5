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
label { display: block; margin: 10px 0 0; text-align: left; font-size: 13px; }
input { display: block; width: 100%; box-sizing: border-box; margin: 4px 0 8px; padding: 8px; font-size: 14px;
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

// The refusal a form came back with: an alert, and the description of the field it names.
QString formMessage(const QString& error)
{
    return error.isEmpty() ? QString()
                           : QStringLiteral("<div id=\"refusal\" role=\"alert\"><p class=\"error\">%1</p></div>\n")
                                 .arg(error.toHtmlEscaped());
}

// A field under its label. The field `focused` takes the cursor, and is the one the refusal, if any, names.
QString field(const QString& id, const QString& label, const QString& attributes, bool focused, bool refused)
{
    QString marks;
    if (focused)
        marks += QStringLiteral(" autofocus");
    if (focused && refused)
        marks += QStringLiteral(" aria-invalid=\"true\" aria-describedby=\"refusal\"");
    return QStringLiteral("<label for=\"%1\">%2</label>\n<input name=\"%1\" id=\"%1\" %3%4>\n").arg(id, label, attributes, marks);
}

// What a password field holds to: `autocomplete` tells a password manager which kind it is, `empty` is
// said when the form is sent without it.
QString secret(const char* autocomplete, const char* empty)
{
    return QStringLiteral("type=\"password\" autocomplete=\"%1\" maxlength=\"256\" data-empty=\"%2\"")
        .arg(QLatin1String(autocomplete), QLatin1String(empty));
}

// Inside the form, after its button: a form with an empty field does not go out; the first empty
// field is named in the form's message, in the words of its `data-empty`, and takes the cursor,
// the message its description, so that a screen reader says it with the field.
constexpr auto emptyFieldsScript = R"(<script>(function () {
  var form = document.currentScript.parentNode;
  form.addEventListener('submit', function (event) {
    var fields = form.querySelectorAll('input[data-empty]');
    for (var i = 0; i < fields.length; ++i) {
      if (fields[i].value !== '')
        continue;
      event.preventDefault();
      var refusal = document.getElementById('refusal');
      if (!refusal) {
        refusal = document.createElement('div');
        refusal.id = 'refusal';
        refusal.setAttribute('role', 'alert');
        refusal.appendChild(document.createElement('p')).className = 'error';
        form.insertBefore(refusal, document.getElementById('send'));
      }
      refusal.firstChild.textContent = fields[i].dataset.empty;
      for (var j = 0; j < fields.length; ++j) {
        fields[j].removeAttribute('aria-invalid');
        fields[j].removeAttribute('aria-describedby');
      }
      fields[i].setAttribute('aria-invalid', 'true');
      fields[i].setAttribute('aria-describedby', 'refusal');
      fields[i].focus();
      return;
    }
  });
})();</script>
)";

// The form of a sign-in, or of a sign-up where the password is new: asked twice, and marked so that
// a password manager offers to make and keep one rather than fill in one it holds. The cursor goes
// to the field a refusal names, else to the name while it is empty, else to the password.
enum class Password { current, fresh };

// The name has no maxlength: a longer name pasted would be cut silently, where the service tells
// its limit.
QString form(const QString& action, const QString& name, const Refusal& refusal, const QString& submit, Password password)
{
    const bool refused = !refusal.words.isEmpty();
    const bool atName = refused ? refusal.field == Field::name : name.isEmpty();
    QString html = QStringLiteral("<form method=\"post\" action=\"%1\">\n").arg(action) +
                   field(QStringLiteral("name"), QStringLiteral("Name"),
                         QStringLiteral("autocomplete=\"username\" value=\"%1\" data-empty=\"%2\"")
                             .arg(name.toHtmlEscaped(), password == Password::current ? QStringLiteral("Type your name.")
                                                                                     : QStringLiteral("Choose a name.")),
                         atName, refused);
    if (password == Password::current)
        html += field(QStringLiteral("password"), QStringLiteral("Password"), secret("current-password", "Type your password."),
                      !atName, refused);
    else
        html += field(QStringLiteral("password"), QStringLiteral("Password"), secret("new-password", "Choose a password."),
                      !atName, refused) +
                field(QStringLiteral("again"), QStringLiteral("Password again"), secret("new-password", "Type the password again."),
                      false, refused);
    return html + formMessage(refusal.words) +
           QStringLiteral("<button id=\"send\" type=\"submit\">%1</button>\n").arg(submit) +
           closeControl(QStringLiteral("cancel"), QStringLiteral("Cancel")) + QLatin1String(emptyFieldsScript) +
           QStringLiteral("</form>\n");
}

} // namespace

QString signIn(const QString& name, const Refusal& refusal)
{
    return page(QStringLiteral("Sign In"),
                QStringLiteral("<h1>Sign in to Velora</h1>\n") +
                    form(QStringLiteral("signin?app=site"), name, refusal, QStringLiteral("Sign In"), Password::current) +
                    QStringLiteral("<p>New here? <a id=\"signup\" href=\"signup?app=site\">Create Account</a></p>\n"));
}

QString signUp(const QString& name, const Refusal& refusal)
{
    return page(QStringLiteral("Create Account"),
                QStringLiteral("<h1>Create your account</h1>\n") +
                    form(QStringLiteral("signup?app=site"), name, refusal, QStringLiteral("Create Account"), Password::fresh) +
                    QStringLiteral("<p>Have an account? <a id=\"signin\" href=\"signin?app=site\">Sign In</a></p>\n"));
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

QString changePassword(const QString& name, const Refusal& refusal)
{
    const bool refused = !refusal.words.isEmpty();
    const bool atNew = refused && refusal.field == Field::password;
    QString html = QStringLiteral("<h1>Change your password</h1>\n<p>Signed in as %1.</p>\n<form method=\"post\" action=\"password\">\n")
                       .arg(name.toHtmlEscaped()) +
                   field(QStringLiteral("current"), QStringLiteral("Current password"),
                         secret("current-password", "Type your current password."), !atNew, refused) +
                   field(QStringLiteral("password"), QStringLiteral("New password"),
                         secret("new-password", "Choose a new password."), atNew, refused) +
                   field(QStringLiteral("again"), QStringLiteral("New password again"),
                         secret("new-password", "Type the new password again."), false, refused);
    html += formMessage(refusal.words) + QStringLiteral("<button id=\"send\" type=\"submit\">Change password</button>\n") +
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
                               "<p><a id=\"signin\" href=\"signin?app=site\">Sign In</a></p>\n")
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
