#include "screens/gateway/token_auto_fill_script.h"

#include "core/json.h"

namespace {

// A field matches by its placeholder. One whose placeholder is an address ("wss://...") is the
// panel's gateway address field, never the token's; among the matches a password field wins.
constexpr const char* scriptBody = R"JS((function (token) {
  function tryFill() {
    var inputs = document.querySelectorAll('input');
    var matches = [];
    for (var i = 0; i < inputs.length; i++) {
      var placeholder = (inputs[i].getAttribute('placeholder') || '').toUpperCase();
      if (placeholder.indexOf('://') !== -1) continue;
      if (placeholder.indexOf('GATEWAY') !== -1 || placeholder.indexOf('TOKEN') !== -1 ||
          placeholder.indexOf('OPENCLAW') !== -1) matches.push(inputs[i]);
    }
    if (matches.length === 0) return false;
    var field = matches[0];
    for (var j = 0; j < matches.length; j++) {
      if ((matches[j].getAttribute('type') || '').toLowerCase() === 'password') { field = matches[j]; break; }
    }
    var setter = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value').set;
    setter.call(field, token);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
    setTimeout(function () {
      var buttons = document.querySelectorAll('button');
      for (var k = 0; k < buttons.length; k++) {
        var text = buttons[k].textContent || '';
        if (text.indexOf('Connect') !== -1 || text.indexOf('connect') !== -1 || text.indexOf('\u8fde\u63a5') !== -1) {
          buttons[k].click();
          break;
        }
      }
    }, 500);
    return true;
  }
  if (!tryFill()) {
    setTimeout(tryFill, 1000);
    setTimeout(tryFill, 2000);
    setTimeout(tryFill, 3000);
  }
})()JS";

} // namespace

namespace TokenAutoFillScript {

QString build(const QString& token) {
    // ASCII-only JSON: quotes, backslashes, line separators and "</script>" stay inside the literal.
    const std::string literal = Json(token.toStdString()).dump(-1, ' ', true);
    return QString::fromLatin1(scriptBody) + QString::fromStdString(literal) + QStringLiteral(");");
}

} // namespace TokenAutoFillScript
