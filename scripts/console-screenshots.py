"""Logs in to a running talvexd's web console with its API token in headless
Chromium and saves a screenshot of each page into a folder.

Usage: console-screenshots.py URL TOKEN_FILE PORTAL OUTDIR"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gateway", "browser"))

from selenium.webdriver.common.by import By  # noqa: E402

from harness import chromium, wait_for  # noqa: E402

ANSWER = 30


def loaded(driver, page):
    wait_for(lambda: driver.execute_script("return document.body.dataset.loaded === 'true'"), ANSWER, page + " to load")


def main(url, token_file, portal, outdir):
    with open(token_file) as f:
        token = f.readline().strip()
    profile = tempfile.mkdtemp(prefix="talvex-screenshots-")
    driver = chromium(profile)
    try:
        driver.get(url + "/console/login.html")
        driver.find_element(By.ID, "secret").send_keys(token)
        driver.find_element(By.ID, "login-button").click()
        wait_for(lambda: driver.current_url.endswith("/console/fleet.html"), ANSWER, "the fleet page after the login")
        loaded(driver, "fleet.html")
        wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, f'article.tile[data-portal="{portal}"][data-state="up"]'),
                 ANSWER, f"{portal}'s tile up")
        driver.save_screenshot(os.path.join(outdir, "fleet.png"))

        driver.get(url + "/console/events.html")
        loaded(driver, "events.html")
        wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, '#feed tr[data-kind="tag"]')) >= 3, ANSWER,
                 "tag events in the live feed")
        driver.save_screenshot(os.path.join(outdir, "events.png"))

        driver.get(url + f"/console/portal.html?id={portal}")
        loaded(driver, "portal.html")
        driver.save_screenshot(os.path.join(outdir, "portal.png"))

        driver.get(url + "/console/counts.html")
        loaded(driver, "counts.html")

        def counted():
            driver.find_element(By.CSS_SELECTOR, "#period-form button[type=submit]").click()
            figures = driver.execute_script("return window.talvexCounts")
            return figures and figures["in"] + figures["out"] > 0

        wait_for(counted, ANSWER, "people counted")
        driver.save_screenshot(os.path.join(outdir, "counts.png"))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
