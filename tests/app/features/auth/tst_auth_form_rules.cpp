/*
 * Checks the rules behind the sign-in and registration forms as plain function calls, with no
 * window, QML or service. The table rows feed two tests: one calls a validator chosen by name, the
 * other builds a failed AuthState and asks AuthFormErrors what the banner and the fields would
 * show. The last two tests cover a state without an error and what copyWith keeps or drops.
 * Nothing is shared between the tests, so they can run in whatever order.
 */
#include <QTest>

#include "features/auth/presentation/auth_form_rules.h"
#include "features/auth/presentation/login_form.h"
#include "features/auth/presentation/register_form.h"

using namespace zelvo;

class AuthFormRulesTest : public QObject {
  Q_OBJECT

 private:
  // An empty map goes in as nullopt, so the rows without errors test a reply that had no field
  // errors, not one with an empty set of them.
  static AuthState failedWith(std::optional<int> status, FieldErrors errors, QString message = "Ошибка") {
    return AuthState::failed(ApiException(message, status, errors.isEmpty() ? std::nullopt : std::optional(errors)));
  }

 private slots:
  void validators_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: passes

    QTest::newRow("email blank") << "email" << "   \t" << "Введите email";
    QTest::newRow("email present") << "email" << " a@b.c " << "";
    QTest::newRow("login password empty") << "loginPassword" << "" << "Введите пароль";
    QTest::newRow("login password of blanks passes") << "loginPassword" << "   " << "";
    QTest::newRow("name blank") << "name" << "  " << "Введите имя";
    QTest::newRow("name present") << "name" << " Анна " << "";
    QTest::newRow("username two letters") << "username" << "ab" << "Минимум 3 символа";
    QTest::newRow("username three letters in blanks") << "username" << "  abc  " << "";
    QTest::newRow("username two letters in blanks") << "username" << " ab  " << "Минимум 3 символа";
    // Each flag is two UTF-16 pairs but one character on screen.
    QTest::newRow("username two flags") << "username" << "🇷🇺🇷🇺" << "Минимум 3 символа";
    // Three emoji are six UTF-16 units and still pass as three characters.
    QTest::newRow("username three emoji") << "username" << "😀😀😀" << "";
    // Here four UTF-16 units make two letters on screen and are refused, so a count by
    // QString::size() would let this row through.
    QTest::newRow("username letter with mark") << "username" << "e\u0301e\u0301" << "Минимум 3 символа";
    QTest::newRow("password seven letters") << "registerPassword" << "abcdefg" << "Минимум 8 символов";
    // Unlike the username, a password is not trimmed: seven letters and a blank make 8 and pass.
    QTest::newRow("password seven letters and a blank") << "registerPassword" << "abcdefg " << "";
    QTest::newRow("password blanks count") << "registerPassword" << "        " << "";
    // Seven emoji have a size() of 14 but count as 7, one short of the minimum.
    QTest::newRow("password seven emoji") << "registerPassword" << "😀😀😀😀😀😀😀" << "Минимум 8 символов";
  }

  void validators() {
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, message);
    QString got;
    if (rule == "email") got = AuthValidators::email(input);
    else if (rule == "loginPassword") got = AuthValidators::loginPassword(input);
    else if (rule == "name") got = AuthValidators::name(input);
    else if (rule == "username") got = AuthValidators::username(input);
    else if (rule == "registerPassword") got = AuthValidators::registerPassword(input);
    else QFAIL("unknown rule");
    // QString compares null and empty as equal, so a passing validator may return either.
    QCOMPARE(got, message);
  }

  void banner_data() {
    QTest::addColumn<QStringList>("formFields");
    QTest::addColumn<int>("status");  // -1: no status
    QTest::addColumn<QStringList>("errorFields");
    QTest::addColumn<bool>("shown");

    const QStringList login = LoginForm::fields();
    const QStringList reg = RegisterForm::fields();
    QTest::newRow("422 on email and password") << login << 422 << QStringList{"email", "password"} << false;
    QTest::newRow("422 on a field of the form") << login << 422 << QStringList{"email"} << false;
    QTest::newRow("422 only on other fields") << login << 422 << QStringList{"accepted"} << true;
    QTest::newRow("422 without errors") << login << 422 << QStringList{} << true;
    // The same error gives opposite results in this row and the next: the sign-in form has no
    // username field to show it under, the registration form has.
    QTest::newRow("422 on username, sign-in form") << login << 422 << QStringList{"username"} << true;
    QTest::newRow("422 on username, registration") << reg << 422 << QStringList{"username"} << false;
    QTest::newRow("401") << login << 401 << QStringList{} << true;
    // Field errors hide the banner for a 422 alone; with a 401 it stays, although email is a field
    // of the form.
    QTest::newRow("401 with field errors") << login << 401 << QStringList{"email"} << true;
    QTest::newRow("no connection") << reg << -1 << QStringList{} << true;
  }

  void banner() {
    QFETCH(QStringList, formFields);
    QFETCH(int, status);
    QFETCH(QStringList, errorFields);
    QFETCH(bool, shown);
    FieldErrors errors;
    // Two messages go in for a field, and the last check of this test expects the first of them
    // back.
    for (const QString& f : errorFields) errors.insert(f, {"Сообщение для " + f, "второе"});
    const AuthState state = failedWith(status < 0 ? std::nullopt : std::optional(status), errors, "Текст");
    QCOMPARE(AuthFormErrors::bannerShown(state, formFields), shown);
    QCOMPARE(AuthFormErrors::bannerText(state, formFields), shown ? QString("Текст") : QString());
    // Holds for the rows with a banner too: the message is looked up by field name, whatever the
    // status or the form.
    for (const QString& f : errorFields) QCOMPARE(AuthFormErrors::serviceError(state, f), "Сообщение для " + f);
  }

  void noErrorNoBanner() {
    QVERIFY(!AuthFormErrors::bannerShown(AuthState::signedOut(), LoginForm::fields()));
    QVERIFY(AuthFormErrors::serviceError(AuthState::signedOut(), "email").isEmpty());
  }

  void copyWithNeverCarriesTheError() {
    AuthState failed = failedWith(422, {{"email", {"x"}}});
    // The argument sets isSubmitting; the status is carried over and the error is dropped.
    const AuthState next = failed.copyWith(true);
    QCOMPARE(next.status, AuthStatus::Unauthenticated);
    QVERIFY(next.isSubmitting);
    QVERIFY(!next.error);
    // A user cannot be removed through it.
    AuthState in = AuthState::signedIn(User{5, "Анна"});
    // nullopt means "keep", so the user survives a copy that names none; passing a User replaces
    // it.
    QCOMPARE(in.copyWith(std::nullopt, std::nullopt).user->id, qint64(5));
    QCOMPARE(in.copyWith(std::nullopt, User{5, "Аня"}).user->name, QString("Аня"));
  }
};

QTEST_GUILESS_MAIN(AuthFormRulesTest)
#include "tst_auth_form_rules.moc"
