// Scheduled agent tasks in the signed-in frame against the simulator: the
// editor's budget and frequency rules, what a save sends, wall-clock times in
// the schedule's zone and the pushes on the user's channel.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { requestsTo, setUp } from "./harness.mjs";
import { inStore, openSignedIn } from "./signedIn.mjs";
import { waitFor } from "../../lib/wait.mjs";

let env;
let acme;
let grace;
before(async () => {
  env = await setUp({ simulator: { wsScheme: "http" }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
  grace = acme.users.find((u) => u.email === "grace@acme.test");
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const posts = async () =>
  (await requestsTo(env.sim, "/api/scheduled-tasks")).filter(
    (r) => r.method === "POST",
  );

async function openCalendar() {
  const page = await openSignedIn(env, acme, grace);
  await inStore(
    page,
    "tabs",
    (tabs) =>
      void tabs.openTab(
        "scheduled_tasks",
        "scheduled_tasks",
        {},
        { preview: false },
      ),
  );
  await page.getByTestId("scheduled-tasks").waitFor();
  return page;
}

async function choose(page, field, option) {
  await page.getByTestId(field).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

/** Opens the editor for a new schedule with a name and a template that may be scheduled. */
async function newSchedule(page, name = "Nightly report") {
  await page.getByTestId("schedule-new").click();
  await page.getByTestId("schedule-dialog").waitFor();
  await page.getByTestId("schedule-name").locator("input").fill(name);
  await choose(page, "schedule-template", "Daily Digest Template");
}

const budget = (page) => page.getByTestId("schedule-budget").locator("input");
const save = (page) => page.getByTestId("schedule-save");

describe("the schedule editor", () => {
  test("budgets of 0 and 150 cannot be saved, 0.01 and 100 can", async () => {
    const page = await openCalendar();
    for (const [value, text] of [
      ["0", "Budget must be at least $0.01"],
      ["150", "Budget cannot exceed $100.00"],
      ["", "A budget is required for scheduled tasks"],
    ]) {
      await newSchedule(page);
      await budget(page).fill(value);
      await page.getByTestId("schedule-dialog").getByText(text).waitFor();
      assert.equal(await save(page).isDisabled(), true, value);
      await page.keyboard.press("Escape");
      await page.getByTestId("schedule-dialog").waitFor({ state: "detached" });
    }
    for (const [i, value] of ["0.01", "100"].entries()) {
      await newSchedule(page, `Budget ${value}`);
      await budget(page).fill(value);
      await save(page).click();
      await page.getByTestId("schedule-dialog").waitFor({ state: "detached" });
      await waitFor(
        async () => (await posts()).length === i + 1,
        `the save of ${value}`,
      );
      assert.equal(
        (await posts())[i].body.execution.max_budget_usd,
        Number(value),
      );
    }
    assert.deepEqual(page.errors, []);
  });

  test('"once" clears the excluded days and windows set before', async () => {
    const page = await openCalendar();
    await newSchedule(page);
    const days = page.getByTestId("schedule-excluded-days");
    await days.locator('[data-day="0"]').click();
    await days.locator('[data-day="6"]').click();
    await page
      .getByTestId("schedule-windows")
      .getByRole("button", { name: "Add window" })
      .click();
    await page.getByTestId("schedule-window").waitFor();
    await choose(page, "schedule-frequency", "Once");
    await days.waitFor({ state: "detached" });
    // back to a repeating frequency: nothing of the earlier choices remains
    await choose(page, "schedule-frequency", "Daily");
    await days.waitFor();
    assert.equal(await page.getByTestId("schedule-window").count(), 0);
    assert.equal(await days.locator(".v-chip--variant-flat").count(), 0);
    await choose(page, "schedule-frequency", "Once");
    await save(page).click();
    await waitFor(async () => (await posts()).length === 1, "the save");
    const { schedule } = (await posts())[0].body;
    assert.deepEqual(
      [
        schedule.frequency,
        schedule.interval,
        schedule.end_at,
        schedule.excluded_days,
        schedule.time_windows,
      ],
      ["once", 1, null, [], []],
    );
  });

  test("the server's refusal is shown under the name", async () => {
    const page = await openCalendar();
    await env.sim.control("POST", "/control/faults", {
      method: "POST",
      path: "/api/scheduled-tasks",
      status: 422,
      body: { message: "Budget cannot exceed $100.00" },
      count: 1,
    });
    await newSchedule(page);
    await save(page).click();
    await page
      .getByTestId("schedule-name")
      .getByText("Budget cannot exceed $100.00")
      .waitFor();
    await page.getByTestId("schedule-dialog").waitFor();
  });

  test("a template with a high-risk tool not yet approved blocks saving and offers its settings", async () => {
    const page = await openCalendar();
    await newSchedule(page);
    await choose(page, "schedule-template", "Social Post Template");
    await page.getByTestId("schedule-gated").waitFor();
    assert.equal(await save(page).isDisabled(), true);
    await page
      .getByTestId("schedule-gated")
      .getByRole("button", { name: "Template Settings" })
      .click();
    const tab = await inStore(page, "tabs", (tabs) => ({
      type: tabs.activeTab.type,
      id: tabs.activeTab.resource_id,
      data: tabs.activeTab.data,
    }));
    assert.deepEqual(
      [tab.type, tab.id, tab.data.name, tab.data.openSettings],
      ["task", "tpl-s3", "Template Settings", true],
    );
  });

  test("made at 23:30 in a zone east of UTC, a schedule keeps its date on save and reload", async () => {
    const page = await openCalendar();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setTimezoneOverride", {
      timezoneId: "Asia/Tokyo",
    });
    await newSchedule(page, "Late run");
    const date = new Date(Date.now() + 2 * 86_400_000)
      .toISOString()
      .slice(0, 10);
    await page.getByTestId("schedule-start-date").locator("input").fill(date);
    await page
      .getByTestId("schedule-start-time")
      .locator("input")
      .fill("23:30");
    await page
      .getByTestId("schedule-timezone")
      .getByText("Asia/Tokyo")
      .waitFor();
    await save(page).click();
    await waitFor(async () => (await posts()).length === 1, "the save");
    const { schedule } = (await posts())[0].body;
    assert.deepEqual(
      [schedule.start_at, schedule.timezone],
      [`${date}T23:30:00`, "Asia/Tokyo"],
    );

    // opened again from the server's copy through the calendar
    // The request is out once posted; the store has the schedule once answered.
    const id = await waitFor(
      () =>
        inStore(
          page,
          "scheduledTasks",
          (s) => s.schedules.find((x) => x.name === "Late run")?.id,
        ),
      "the saved schedule",
    );
    // The list shows a month at a time. Paging until the run's month shows,
    // not until the run does: paging while the saved schedule's runs were
    // still on their way walked past them.
    const month = new Intl.DateTimeFormat("en-US", {
      month: "long",
      year: "numeric",
      timeZone: "UTC",
    }).format(new Date(`${date}T12:00:00Z`));
    const title = page.getByTestId("scheduled-tasks-title");
    await waitFor(async () => {
      const shown = await title.textContent();
      if (shown === month) return true;
      await page.getByRole("button", { name: "Next" }).click();
      await waitFor(
        async () => (await title.textContent()) !== shown,
        "the next month",
      );
      return false;
    }, `the month ${month} (shown: ${await title.textContent()})`);
    const event = page.locator(`[data-schedule-id="${id}"]`).first();
    await event.waitFor();
    await event.click();
    await page.getByTestId("schedule-detail").getByText("Asia/Tokyo").waitFor();
    await page.getByTestId("schedule-edit").click();
    await page.getByTestId("schedule-dialog").waitFor();
    assert.equal(
      await page
        .getByTestId("schedule-start-date")
        .locator("input")
        .inputValue(),
      date,
    );
    assert.equal(
      await page
        .getByTestId("schedule-start-time")
        .locator("input")
        .inputValue(),
      "23:30",
    );
    await save(page).click();
    await waitFor(
      async () =>
        (await requestsTo(env.sim, `/api/scheduled-tasks/${id}`)).some(
          (r) => r.method === "PUT",
        ),
      "the unchanged save",
    );
    const put = (await requestsTo(env.sim, `/api/scheduled-tasks/${id}`)).find(
      (r) => r.method === "PUT",
    );
    assert.equal(put.body.schedule.start_at, `${date}T23:30:00`);
    assert.deepEqual(page.errors, []);
  });
});

describe("the schedule detail", () => {
  test("shows the next five runs and the budget in the workspace currency; a failed switch goes back; Run Now triggers and closes", async () => {
    const page = await openCalendar();
    const event = page.locator('[data-schedule-id="sch-1"]').first();
    await event.click();
    const detail = page.getByTestId("schedule-detail");
    await detail.getByText("Next 5").waitFor();
    assert.equal(
      await detail.getByTestId("schedule-occurrences").locator("li").count(),
      5,
    );
    await detail
      .getByTestId("schedule-detail-budget")
      .getByText("£5.00")
      .waitFor();
    await detail.getByTestId("schedule-stats").getByText("3 runs").waitFor();
    await env.sim.control("POST", "/control/faults", {
      method: "POST",
      path: "/api/scheduled-tasks/sch-1/disable",
      status: 500,
      body: {},
      count: 1,
    });
    const toggle = detail.getByTestId("schedule-enabled").locator("input");
    await toggle.click();
    await detail.getByText("That did not work. Please try again.").waitFor();
    assert.equal(await toggle.isChecked(), true);
    await detail.getByTestId("schedule-run").click();
    await detail.waitFor({ state: "detached" });
    assert.equal(
      (await requestsTo(env.sim, "/api/scheduled-tasks/sch-1/trigger")).length,
      1,
    );
    await waitFor(
      async () =>
        (await inStore(
          page,
          "scheduledTasks",
          (s) => s.schedules[0].stats.total_runs,
        )) === 4,
      "the run counted",
    );
  });
});

/** Pages the calendar forward until an occurrence of the schedule shows, then opens it. */
async function openOccurrence(page, id) {
  const event = page.locator(`[data-schedule-id="${id}"]`).first();
  await waitFor(async () => {
    if (await event.isVisible()) return true;
    await page.getByRole("button", { name: "Next" }).click();
    return false;
  }, `an occurrence of ${id}`);
  await event.click();
  return page.getByTestId("schedule-detail");
}

describe("the calendar", () => {
  test("a month before any run is empty; the detail names the repeat and its zone; a schedule run once lists its one run", async () => {
    const page = await openCalendar();
    for (let i = 0; i < 2; i += 1)
      await page.getByRole("button", { name: "Previous" }).click();
    await page
      .getByTestId("scheduled-tasks")
      .getByText("No scheduled tasks yet")
      .waitFor();
    await page.getByRole("button", { name: "Today" }).click();

    await inStore(page, "scheduledTasks", (s) =>
      s.enableSchedule("sch-2").then(() => s.refreshCalendar()),
    );
    let detail = await openOccurrence(page, "sch-2");
    await detail.getByText("Every 2 weeks (UTC)").waitFor();
    await detail.getByText("Next 5", { exact: true }).waitFor();
    await page.keyboard.press("Escape");
    await detail.waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Today" }).click();

    await newSchedule(page, "One-off");
    await choose(page, "schedule-frequency", "Once");
    const tomorrow = new Date(Date.now() + 86_400_000)
      .toISOString()
      .slice(0, 10);
    await page
      .getByTestId("schedule-start-date")
      .locator("input")
      .fill(tomorrow);
    await save(page).click();
    await page.getByTestId("schedule-dialog").waitFor({ state: "detached" });
    const id = await waitFor(
      () =>
        inStore(
          page,
          "scheduledTasks",
          (s) => s.schedules.find((x) => x.name === "One-off")?.id,
        ),
      "the new schedule",
    );
    detail = await openOccurrence(page, id);
    await detail.getByText(/^Once \(/).waitFor();
    await detail.getByText("Next Occurrences", { exact: true }).waitFor();
    await waitFor(
      async () =>
        (await detail
          .getByTestId("schedule-occurrences")
          .locator("li")
          .count()) === 1,
      "its one run",
    );
    assert.equal(await detail.getByTestId("schedule-stats").count(), 0);
    assert.deepEqual(page.errors, []);
  });
});

describe("the month view", () => {
  test("a day of hourly runs shows its first three and a count of the rest, which opens that day", async () => {
    const page = await openCalendar();
    await newSchedule(page, "Hourly check");
    await choose(page, "schedule-frequency", "Hourly");
    const day = new Date(Date.now() + 2 * 86_400_000).toISOString().slice(0, 10);
    await page.getByTestId("schedule-start-date").locator("input").fill(day);
    await page.getByTestId("schedule-start-time").locator("input").fill("00:00");
    await save(page).click();
    await page.getByTestId("schedule-dialog").waitFor({ state: "detached" });
    const id = await waitFor(
      () => inStore(page, "scheduledTasks", (s) => s.schedules.find((x) => x.name === "Hourly check")?.id),
      "the new schedule",
    );
    await page.getByRole("button", { name: "Month", exact: true }).click();
    const cell = page.locator(`td.fc-daygrid-day[data-date="${day}"]`);
    await waitFor(async () => {
      if ((await cell.count()) && (await cell.isVisible())) return true;
      await page.getByRole("button", { name: "Next" }).click();
      return false;
    }, "the day in the month");
    // the runs of every schedule the calendar was given for that day, in the page's zone
    const runs = await waitFor(
      () =>
        page.evaluate(
          (day) => {
            const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
            const pad = (n) => String(n).padStart(2, "0");
            return pinia._s
              .get("scheduledTasks")
              .calendarEvents.map((e) => new Date(e.start))
              .filter((d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}` === day).length;
          },
          day,
        ),
      "the day's runs",
    );
    // the hourly runs and the morning digest
    assert.equal(runs, 25);
    const more = cell.locator(`[data-more-runs="${day}"]`);
    await more.getByText(`+${runs - 3} more`).waitFor();
    assert.equal(await cell.locator(`[data-schedule-id="${id}"]`).count(), 3);
    await more.click();
    await waitFor(
      async () =>
        (await page.locator(`.fc-timegrid [data-schedule-id="${id}"]`).count()) === 24 &&
        (await page.locator('.fc-timegrid [data-schedule-id="sch-1"]').count()) === 1,
      "the day's runs",
    );
    assert.equal(
      await page.locator(`.fc-timegrid-col[data-date="${day}"]`).count(),
      1,
    );
    assert.deepEqual(page.errors, []);
  });
});

describe("pushes", () => {
  test('a "created" for a schedule already listed adds no row', async () => {
    const page = await openCalendar();
    await page.waitForFunction(() => {
      const channel = Object.values(
        window.Echo?.connector?.pusher?.channels?.channels ?? {},
      ).find((c) => /\.user\.\d+$/.test(c.name));
      return (
        channel?.subscribed === true &&
        Object.keys(channel.callbacks?._callbacks ?? {}).some((k) =>
          k.includes("scheduled_task.updated"),
        )
      );
    });
    await waitFor(
      async () =>
        (await inStore(page, "scheduledTasks", (s) => s.schedules.length)) ===
        2,
      "the schedules",
    );
    await env.sim.control("POST", "/control/events", {
      channel: `private-tenant.acme_db.user.${grace.id}`,
      event: ".scheduled_task.updated",
      data: {
        action: "created",
        scheduled_task: { id: "sch-1", name: "Morning digest" },
      },
    });
    // the calendar reload the push asks for shows it was handled
    await waitFor(
      async () =>
        (await requestsTo(env.sim, "/api/scheduled-tasks/calendar-events"))
          .length >= 2,
      "the reload",
    );
    assert.deepEqual(
      await inStore(page, "scheduledTasks", (s) =>
        s.schedules.map((x) => x.id),
      ),
      ["sch-1", "sch-2"],
    );
  });
});
