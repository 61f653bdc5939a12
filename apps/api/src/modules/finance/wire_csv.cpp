/*
 * Exports obligations as a CSV sheet with Spanish headers and labels, one CRLF-terminated line per
 * obligation.
 */
#include "modules/finance/rules.h"
#include "modules/finance/wire.h"

namespace tesela::modules::finance::wire {
namespace {

const char* statusLabel(const std::string& s) {
  if (s == "open") return "Pendiente";
  if (s == "partially_paid") return "Pago parcial";
  if (s == "paid") return "Pagada";
  // Any status other than the three known ones is labelled as cancelled.
  return "Cancelada";
}

// Quoted when needed; a leading formula character is neutralised so a spreadsheet never runs it.
std::string cell(const std::string& v) {
  std::string text = v;
  // For example, "=SUM(A1)" is written as "'=SUM(A1)".
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) text = "'" + text;
  // A cell is quoted only when it holds a comma, a quote or a line break, and inner quotes are
  // doubled, so a,"b" becomes "a,""b""".
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string csv(const std::vector<store::Obligation>& rows, const std::string& today) {
  std::string out = "\xEF\xBB\xBF" "Folio,Empresa,Contraparte,Concepto,Vence,Monto,Pagado,Saldo,Moneda,Estado,Vencida\r\n";
  for (const auto& o : rows) {
    for (const auto& v : {o.folio, o.companyName, o.contactName, o.conceptText, o.dueOn, o.amount, o.paidAmount,
                          o.balance, o.currency, std::string(statusLabel(o.status))})
      out += cell(v) + ",";
    // The overdue column is computed from `today` at export time; it is not a stored value.
    out += isOverdue(o.status, o.dueOn, today) ? "Sí\r\n" : "No\r\n";
  }
  return out;
}

}  // namespace tesela::modules::finance::wire
