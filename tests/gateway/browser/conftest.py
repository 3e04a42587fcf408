from harness import FIGURES


def pytest_terminal_summary(terminalreporter):
    """The figures measured in the browser, so that the test's log shows them."""
    for name, value in FIGURES.items():
        terminalreporter.write_line(f"{name}: {value}")
