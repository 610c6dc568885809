"""What the Python tests of tmreport share: usage-log records as tmlog writes
them, and checks that gather their failures for one report at the end."""
import sys

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def record(date, start, name, program, comments, business, non_business):
    return (b'"%s","START= %s","%s","%s","%s",%s,%s\r\n'
            % (date, start, name, program, comments, business, non_business))


def print_failures():
    for failure in failures:
        print("FAIL", failure)


def finish(name):
    """Prints the failures and the verdict, and ends with its status."""
    print_failures()
    print(f"{'FAILED' if failures else 'passed'}: {name}")
    sys.exit(1 if failures else 0)
