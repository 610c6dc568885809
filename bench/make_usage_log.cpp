// Writes a usage log of realistic records of about the size asked for, to
// standard output: jobs on most days from 1990 on, several a day, a handful
// of names and programs, comments with commas now and then, fractional and
// (rarely) negative non-business minutes, in 128-byte blocks with the
// end-of-file mark. Deterministic: the same size gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ULL;
std::uint64_t next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

}  // namespace

int main(int argc, char** argv) {
  long long wanted = argc > 1 ? std::atoll(argv[1]) : 1000000000LL;
  const char* names[] = {"JS", "MK", "ANNA", "BOB", "LEE", "ROSA", "TOM", "VIC"};
  const char* programs[] = {"LEDGER", "WORDSTAR", "LOTUS", "DBASE", "PAYROLL", "TURBO", "GAMES",
                            "MODEM",  "CAD",      "SPELL", "MAIL",  "BACKUP",  "CHESS", "INVOICE"};
  const char* comments[] = {"", "", "", "CLIENT A", "TAX, Q2", "LETTERS", "MONTH END", "\"\"", "PERSONAL", "BILLING, JAN"};
  std::string out;
  long long written = 0;
  int y = 1990, m = 1, d = 1;
  char line[160];
  while (written < wanted) {
    int jobs = below(8);
    int minute = 7 * 60 + below(120);
    for (int j = 0; j < jobs && minute < 1440; ++j) {
      int elapsed = 5 + below(240);
      int nonBusiness = below(4) == 0 ? below(elapsed + 1) : 0;
      const char* fraction = "";
      if (below(20) == 0) {
        fraction = ".5";
        if (nonBusiness == elapsed) nonBusiness = elapsed - 1;
      }
      if (below(200) == 0) nonBusiness = -below(30) - 1;
      const char* comment = comments[below(10)];
      if (comment[0] == '"') comment = "";
      int n = std::snprintf(line, sizeof line, "\"%02d-%02d-%04d\",\"START= %02d:%02d\",\"%s\",\"%s\",\"%s\",%d%s,%d%s\r\n", m,
                            d, y, minute / 60, minute % 60, names[below(8)], programs[below(14)], comment,
                            elapsed - nonBusiness - (fraction[0] != 0 ? 1 : 0), fraction, nonBusiness,
                            fraction[0] != 0 ? ".5" : "");
      out.append(line, static_cast<std::size_t>(n));
      written += n;
      minute += elapsed + below(60);
    }
    if (++d > daysIn(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        // Some 36 years over and over: a large log is many machines' logs.
        if (++y == 2026) y = 1990;
      }
    }
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  out += '\x1a';
  while ((written + 1) % 128 != 0) {
    out += '\0';
    ++written;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
