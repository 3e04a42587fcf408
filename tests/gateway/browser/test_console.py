"""The console in a real headless Chromium, against talvexd and talvex-sim
processes started here. Every test leaves a screenshot in the output folder,
named after it."""

import json
import os
import re
import shutil
import urllib.error
import urllib.request

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from harness import FIGURES, Gateway, Simulator, chromium, scratch_folder, wait_for

TOKEN = "browser-test-token-7f3a"
VIEWER = {"name": "vera", "password": "viewer password", "role": "viewer",
          "hash": "$6$browsertest$CpL3YAJlSXlXXAZvd.IbEBEXC7o8WzXfiuHYAJ0ZoFajWeTC3OtLzko6ut."
                  "PEffFxb7w.VrcJZZWOk6sUOF2C/"}
SCRIPT_NAME = "<script>window.talvexInjected = 1</script>"
# How long a test waits for what the page or a process must show: long
# enough for a machine under load; only a fault takes it.
ANSWER = 60
OUTPUT = os.environ.get("TALVEX_TEST_OUTPUT", os.path.join(os.getcwd(), "browser-output"))


def binary(name):
    path = os.environ.get(name)
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"{name} must name the built program")
    return path


@pytest.fixture(scope="module")
def site():
    os.makedirs(OUTPUT, exist_ok=True)
    folder = scratch_folder("talvexd-browser-")
    sim = binary("TALVEX_SIM")
    sims = {
        # Passes keep coming, for the live feed.
        "p1": Simulator(sim, os.path.join(folder, "p1.log"), ["--seed", "1", "--backlog", "2", "--interval", "400"]),
        # A fixed backlog and nothing after it, for the counts.
        "p2": Simulator(sim, os.path.join(folder, "p2.log"), ["--seed", "2", "--backlog", "8", "--interval", "0"]),
        # Stopped and started again by one test.
        "p3": Simulator(sim, os.path.join(folder, "p3.log"), ["--seed", "3", "--backlog", "0", "--interval", "0"]),
    }
    gateway = Gateway(binary("TALVEXD"), folder, {k: s.port for k, s in sims.items()}, TOKEN,
                      users=[VIEWER], names={"p1": SCRIPT_NAME})
    driver = chromium(os.path.join(folder, "profile"))
    driver.set_script_timeout(30)
    yield {"gateway": gateway, "sims": sims, "driver": driver, "folder": folder}
    driver.quit()
    gateway.stop()
    for s in sims.values():
        s.stop()
    with open(os.path.join(OUTPUT, "browser-figures.json"), "w") as f:
        json.dump(FIGURES, f, indent=2)
    for name in ("talvexd.log", "p1.log", "p2.log", "p3.log"):
        shutil.copy(os.path.join(folder, name), OUTPUT)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def browser(site, request):
    yield site["driver"]
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.name).strip("_")
    site["driver"].save_screenshot(os.path.join(OUTPUT, name + ".png"))


def open_page(driver, gateway, page):
    driver.get(gateway.url + "/console/" + page)
    wait_for(lambda: driver.execute_script("return document.body.dataset.loaded === 'true'"), ANSWER, page + " to load")


def log_in(driver, gateway, user="", secret=TOKEN):
    driver.get(gateway.url + "/console/login.html")
    driver.find_element(By.ID, "user").send_keys(user)
    driver.find_element(By.ID, "secret").send_keys(secret)
    driver.find_element(By.ID, "login-button").click()
    wait_for(lambda: driver.current_url.endswith("/console/fleet.html"), ANSWER, "the fleet page after the login")
    wait_for(lambda: driver.execute_script("return document.body.dataset.loaded === 'true'"), ANSWER, "the fleet")


def tile(driver, portal):
    """What a fleet tile shows, read in one step: the page redraws its
    tiles whenever an event arrives, which would leave an element stale."""
    return driver.execute_script("""
        const tile = [...document.querySelectorAll('article.tile')].find(t => t.dataset.portal === arguments[0]);
        if (!tile) return null;
        const field = (name) => { const f = tile.querySelector('[data-field="' + name + '"]'); return f && f.textContent; };
        return {state: tile.dataset.state, name: tile.querySelector('h2').textContent, detail: field('detail'),
                scripts: tile.querySelectorAll('script').length};
    """, portal)


def tile_state(driver, portal):
    found = tile(driver, portal)
    return found["state"] if found else None


def command_form(driver, name):
    return driver.find_element(By.CSS_SELECTOR, f'form[data-command-form="{name}"]')


def send(driver, name, **fields):
    form = command_form(driver, name)
    for field, value in fields.items():
        box = form.find_element(By.CSS_SELECTOR, f'[data-arg="{field}"]')
        box.clear()
        box.send_keys(value)
    before = form.find_element(By.CSS_SELECTOR, ".result").text
    form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    result = form.find_element(By.CSS_SELECTOR, ".result")
    wait_for(lambda: result.text not in ("", "Sending…") and (result.text != before or not fields), ANSWER,
             name + "'s result")
    return result


def test_login_by_keyboard_with_the_token(site, browser):
    driver, gateway = browser, site["gateway"]
    driver.get(gateway.url + "/console/login.html")
    driver.find_element(By.ID, "user").click()
    active = driver.switch_to.active_element
    active.send_keys(Keys.TAB)
    driver.switch_to.active_element.send_keys(TOKEN)
    driver.switch_to.active_element.send_keys(Keys.TAB)
    assert driver.switch_to.active_element.get_attribute("id") == "login-button"
    driver.switch_to.active_element.send_keys(Keys.ENTER)
    wait_for(lambda: driver.current_url.endswith("/console/fleet.html"), ANSWER, "the fleet page")
    wait_for(lambda: driver.execute_script("return document.body.dataset.loaded === 'true'"), ANSWER, "the fleet")
    assert driver.find_element(By.ID, "who").text == "token (operator)"
    paint = driver.execute_script(
        "const p = performance.getEntriesByName('first-contentful-paint')[0]; return p ? p.startTime : null")
    FIGURES["fleet_first_contentful_paint_ms"] = paint


def test_wrong_token_is_refused_with_a_message(site, browser):
    driver, gateway = browser, site["gateway"]
    driver.get(gateway.url + "/console/login.html")
    driver.find_element(By.ID, "secret").send_keys(TOKEN + "x")
    driver.find_element(By.ID, "login-button").click()
    error = driver.find_element(By.ID, "login-error")
    wait_for(lambda: error.text, ANSWER, "the login's refusal")
    assert "wrong" in error.text
    assert driver.current_url.endswith("/console/login.html")


def test_fleet_shows_every_portal_up(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    for portal in site["sims"]:
        wait_for(lambda: tile_state(driver, portal) == "up", ANSWER, portal + "'s tile up")
    assert len(driver.find_elements(By.CSS_SELECTOR, "article.tile")) == len(site["sims"])


def test_portal_named_script_shows_as_text(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    wait_for(lambda: tile(driver, "p1"), ANSWER, "p1's tile")
    assert tile(driver, "p1")["name"] == SCRIPT_NAME
    assert tile(driver, "p1")["scripts"] == 0
    assert driver.execute_script("return window.talvexInjected") is None


def test_simulator_stopped_turns_its_tile_down_and_back_up(site, browser):
    driver, gateway, sim = browser, site["gateway"], site["sims"]["p3"]
    log_in(driver, gateway)
    wait_for(lambda: tile_state(driver, "p3") == "up", ANSWER, "p3 up before the stop")
    sim.stop()
    # "Within a few seconds", bounded for a loaded machine.
    wait_for(lambda: tile_state(driver, "p3") == "down", 20, "p3's tile down")
    detail = tile(driver, "p3")["detail"]
    driver.save_screenshot(os.path.join(OUTPUT, "fleet_with_p3_down.png"))
    assert detail, "a portal that is down shows why"
    sim.start()
    wait_for(lambda: tile_state(driver, "p3") == "up", ANSWER, "p3's tile up again")


def test_tag_event_appears_in_the_live_feed(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    open_page(driver, gateway, "events.html")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, '#feed tr[data-kind="tag"][data-portal="p1"]'), ANSWER,
             "a tag event of p1 in the live feed")
    row = driver.find_element(By.CSS_SELECTOR, '#feed tr[data-kind="tag"]')
    cells = row.find_elements(By.TAG_NAME, "td")
    assert cells[4].text.startswith(("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"))
    wait_for(lambda: len(driver.execute_script("return window.talvexEventLatencies")) >= 10, ANSWER, "ten live events")
    latencies = sorted(driver.execute_script("return window.talvexEventLatencies"))
    FIGURES["event_to_screen_ms"] = {"count": len(latencies), "median": latencies[len(latencies) // 2],
                                     "max": latencies[-1]}
    paint = driver.execute_script(
        "const p = performance.getEntriesByName('first-contentful-paint')[0]; return p ? p.startTime : null")
    FIGURES["events_first_contentful_paint_ms"] = paint


def test_feed_pauses_and_filters(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    open_page(driver, gateway, "events.html")
    Select(driver.find_element(By.ID, "kind-filter")).select_by_value("tag")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "#feed tr"), ANSWER, "a tag row")
    driver.find_element(By.ID, "pause").click()
    count = len(driver.find_elements(By.CSS_SELECTOR, "#feed tr"))
    wait_for(lambda: int(driver.execute_script("return document.body.dataset.held || '0'")) > 0, ANSWER,
             "an event held while paused")
    assert len(driver.find_elements(By.CSS_SELECTOR, "#feed tr")) == count
    assert all(r.get_attribute("data-kind") == "tag" for r in driver.find_elements(By.CSS_SELECTOR, "#feed tr"))
    driver.find_element(By.ID, "pause").click()
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, "#feed tr")) > count, ANSWER, "held rows on resume")


@pytest.mark.parametrize("hours_from, hours_to, expect_found", [
    pytest.param(-1, 1, True, id="the_last_hour"), pytest.param(-49, -48, False, id="two_days_ago")])
def test_history_search_by_time_portal_and_kind(site, browser, hours_from, hours_to, expect_found):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    open_page(driver, gateway, "events.html")
    # datetime-local fields take local time as YYYY-MM-DDThh:mm:ss.
    driver.execute_script("""
        const local = (h) => { const d = new Date(Date.now() + h * 3600e3);
            return new Date(d - d.getTimezoneOffset() * 60e3).toISOString().slice(0, 19); };
        document.getElementById('search-from').value = local(arguments[0]);
        document.getElementById('search-to').value = local(arguments[1]);
    """, hours_from, hours_to)
    Select(driver.find_element(By.ID, "search-portal")).select_by_value("p2")
    Select(driver.find_element(By.ID, "search-kind")).select_by_value("eas")
    driver.find_element(By.CSS_SELECTOR, "#search button[type=submit]").click()
    state = driver.find_element(By.ID, "search-state")
    wait_for(lambda: "found" in state.text, ANSWER, "the search's answer")
    rows = driver.execute_script(
        "return [...document.querySelectorAll('#results tr')].map(r => [r.dataset.portal, r.dataset.kind])")
    assert bool(rows) == expect_found
    assert all(row == ["p2", "eas"] for row in rows)


def test_setting_written_in_a_form_is_read_back(site, browser):
    driver, gateway, sim = browser, site["gateway"], site["sims"]["p2"]
    log_in(driver, gateway)
    open_page(driver, gateway, "portal.html?id=p2")
    result = send(driver, "set_configuration", bytes="01 02 00 0a 05 00 01")
    assert "RESULT_OK" in result.text
    assert ["01", "02", "00", "0A", "05", "00", "01"] in sim.commands_received("46")
    box = command_form(driver, "set_configuration").find_element(By.CSS_SELECTOR, '[data-arg="bytes"]')
    box.clear()
    result = send(driver, "get_configuration")
    assert "RESULT_OK" in result.text
    assert box.get_attribute("value") == "01 02 00 0A 05 00 01"


def test_buzzer_button_sends_the_frame_to_the_simulator(site, browser):
    driver, gateway, sim = browser, site["gateway"], site["sims"]["p2"]
    log_in(driver, gateway)
    open_page(driver, gateway, "portal.html?id=p2")
    # By keyboard: the field, then Enter sends the form.
    form = command_form(driver, "buzzer_led")
    form.find_element(By.CSS_SELECTOR, '[data-arg="bytes"]').send_keys("01 02 03 04 05 06" + Keys.ENTER)
    result = form.find_element(By.CSS_SELECTOR, ".result")
    wait_for(lambda: result.text not in ("", "Sending…"), ANSWER, "the buzzer's result")
    assert "RESULT_OK" in result.text
    wait_for(lambda: ["01", "02", "03", "04", "05", "06"] in sim.commands_received("42"), ANSWER,
             "the buzzer frame at the simulator")


@pytest.mark.parametrize("command, fields, message", [
    pytest.param("relay", {"value": "300"}, "value must be a whole number from 0 to 255", id="relay_above_255"),
    pytest.param("relay", {"value": "on"}, "value must be a whole number from 0 to 255", id="relay_not_a_number"),
    pytest.param("set_configuration", {"bytes": "01 02"}, "bytes takes 7 bytes, got 2", id="configuration_short"),
    pytest.param("set_configuration", {"bytes": "01 02 03 04 05 06 XY"}, '"XY" is not a hex byte',
                 id="configuration_not_hex"),
    pytest.param("set_clock", {"clock": "tomorrow"}, "clock must be a date and time", id="clock_not_a_time"),
])
def test_bad_form_input_is_refused_and_nothing_is_sent(site, browser, command, fields, message):
    driver, gateway, sim = browser, site["gateway"], site["sims"]["p2"]
    log_in(driver, gateway)
    open_page(driver, gateway, "portal.html?id=p2")
    command_byte = {"relay": "4F", "set_configuration": "46", "set_clock": "40"}[command]
    before = sim.commands_received(command_byte)
    result = send(driver, command, **fields)
    assert result.text.startswith("Not sent")
    assert message in result.text
    # Nothing left the page for that command, so nothing reached the portal.
    requests = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name).filter(n => n.includes('/commands/'))")
    assert requests == []
    assert sim.commands_received(command_byte) == before


def api(gateway, path, method="GET", body=None, headers=None):
    request = urllib.request.Request(gateway.url + path, method=method, headers=headers or {},
                                     data=json.dumps(body).encode() if body is not None else None)
    if body is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.loads(answer.read() or b"null")
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read() or b"null")


def test_request_without_session_or_token_is_refused(site, browser):
    driver, gateway, sim = browser, site["gateway"], site["sims"]["p2"]
    log_in(driver, gateway)
    path = "/console/api/portals/p2/commands/buzzer_led"
    body = {"request_id": "forged-1", "bytes": "0A 0B 0C 0D 0E 0F"}
    # From outside the browser: no session cookie.
    status, answer = api(gateway, path, "POST", body)
    assert status == 401 and answer["error"]
    # From the logged-in page, without the anti-forgery token and with a wrong one.
    for headers in ({}, {"X-CSRF-Token": "0" * 64}):
        status = driver.execute_async_script("""
            const [path, body, headers, done] = arguments;
            fetch(path, {method: 'POST', credentials: 'same-origin',
                         headers: Object.assign({'Content-Type': 'application/json'}, headers),
                         body: JSON.stringify(body)}).then(r => done(r.status));
        """, path, body, headers)
        assert status == 403
    assert ["0A", "0B", "0C", "0D", "0E", "0F"] not in sim.commands_received("42")


def test_viewer_sees_the_portal_but_sends_nothing(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway, VIEWER["name"], VIEWER["password"])
    open_page(driver, gateway, "portal.html?id=p2")
    assert driver.find_element(By.ID, "who").text == "vera (viewer)"
    assert not driver.find_elements(By.CSS_SELECTOR, 'form[data-command-form="buzzer_led"]')
    assert "RESULT_OK" in send(driver, "get_statistics").text
    status = driver.execute_async_script("""
        const done = arguments[0];
        fetch('/console/api/session').then(r => r.json()).then(s =>
            fetch('/console/api/portals/p2/commands/relay', {method: 'POST', credentials: 'same-origin',
                  headers: {'Content-Type': 'application/json', 'X-CSRF-Token': s.csrf_token},
                  body: JSON.stringify({request_id: 'viewer-1', value: 1})})).then(r => done(r.status));
    """)
    assert status == 403


def test_counts_chart_shows_the_simulators_passes(site, browser):
    driver, gateway = browser, site["gateway"]
    log_in(driver, gateway)
    open_page(driver, gateway, "portal.html?id=p2")
    result = send(driver, "get_statistics")
    assert "RESULT_OK" in result.text
    stats = {li.text.split(": ")[0]: json.loads(li.text.split(": ", 1)[1])
             for li in result.find_elements(By.TAG_NAME, "li")}
    people_in, people_out = stats["stat1"]["value16"], stats["stat2"]["value16"]
    assert people_in + people_out > 0
    open_page(driver, gateway, "counts.html")
    Select(driver.find_element(By.ID, "portal")).select_by_value("p2")

    def counted():
        driver.find_element(By.CSS_SELECTOR, "#period-form button[type=submit]").click()
        figures = driver.execute_script("return window.talvexCounts")
        return figures if figures and figures["in"] == people_in and figures["out"] == people_out else None

    figures = wait_for(counted, ANSWER, f"the counts to show {people_in} in and {people_out} out")
    assert figures["chart"] == [people_in, people_out]
    assert driver.find_element(By.ID, "total-in").text == str(people_in)


@pytest.mark.parametrize("page", [
    pytest.param("login.html", id="login"), pytest.param("fleet.html", id="fleet"),
    pytest.param("events.html", id="events"), pytest.param("portal.html?id=p2", id="portal"),
    pytest.param("counts.html", id="counts")])
def test_page_passes_the_accessibility_check(site, browser, page):
    driver, gateway = browser, site["gateway"]
    if page == "login.html":
        driver.get(gateway.url + "/console/login.html")
    else:
        log_in(driver, gateway)
        open_page(driver, gateway, page)
    with open(os.environ["AXE_JS"]) as f:
        driver.execute_script(f.read())
    violations = driver.execute_async_script("""
        const done = arguments[0];
        axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
           .then(r => done(r.violations.map(v => ({id: v.id, help: v.help,
                                                   nodes: v.nodes.map(n => n.target.join(' '))}))));
    """)
    assert violations == [], json.dumps(violations, indent=1)
