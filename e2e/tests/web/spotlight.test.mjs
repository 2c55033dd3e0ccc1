// Spotlight business stories in the signed-in frame against the simulator:
// the permission gate, the generated views' width and visibility rules,
// model-made links and rows, and a run filling section by section until its
// budget caps it.
import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { requestsTo, setUp } from "./harness.mjs";
import { inStore, openSignedIn } from "./signedIn.mjs";
import { waitFor } from "../../lib/wait.mjs";

let env;
let acme;
const userOf = (email) => acme.users.find((u) => u.email === email);
before(async () => {
  env = await setUp({ simulator: { wsScheme: "http" }, keepSignedIn: true });
  acme = env.sim.workspaces[0];
});
afterEach(() => env.reset());
after(() => env?.tearDown());

const channel = (user) => `private-tenant.acme_db.user.${user.id}`;
const push = (user, data) =>
  env.sim.control("POST", "/control/events", {
    channel: channel(user),
    event: ".spotlight.story",
    data,
  });

async function openSpotlight(email = "grace@acme.test") {
  const page = await openSignedIn(env, acme, userOf(email));
  await page.getByTestId("spotlight-trigger").click();
  await page.getByTestId("spotlight-dialog").waitFor();
  return page;
}

/** Waits until the page's socket listens for story events. */
const storyListening = (page) =>
  page.waitForFunction(() =>
    Object.values(
      window.Echo?.connector?.pusher?.channels?.channels ?? {},
    ).some(
      (c) =>
        /\.user\.\d+$/.test(c.name) &&
        c.subscribed === true &&
        Object.keys(c.callbacks?._callbacks ?? {}).some((k) =>
          k.includes("spotlight.story"),
        ),
    ),
  );

describe("the dialog", () => {
  test("without the permission it says so and loads nothing", async () => {
    const page = await openSpotlight("ada@acme.test");
    await page
      .getByText(
        "Business stories are not enabled for your role. Ask your administrator.",
      )
      .waitFor();
    assert.equal(await page.getByTestId("story-builder").count(), 0);
    assert.deepEqual(
      await requestsTo(env.sim, "/api/generative-ui/story/options"),
      [],
    );
  });

  test("opens the newest run: widths out of range fall back, an all-zero chart is hidden, only web sources link", async () => {
    const page = await openSpotlight();
    await page.getByTestId("story-canvas").waitFor();
    const section = page.locator('[data-section="sec-2"]');
    await section.getByTestId("genui-view").waitFor();
    const blocks = await section
      .getByTestId("genui-block")
      .evaluateAll((els) =>
        els.map((el) => [el.dataset.type, Number(el.dataset.col)]),
      );
    assert.deepEqual(blocks, [
      ["stat_cards", 12],
      ["chart", 6],
      ["data_table", 12],
      ["progress_list", 6],
      ["timeline", 6],
      ["chip_group", 6],
      ["text_paragraph", 12],
    ]);
    // the progress list (col 0) sits half as wide as the table (col 13)
    const width = (type) =>
      section
        .locator(`[data-type="${type}"]`)
        .evaluate((el) => el.getBoundingClientRect().width);
    const [table, list] = [
      await width("data_table"),
      await width("progress_list"),
    ];
    assert.ok(
      Math.abs(list / table - 0.5) < 0.02,
      `list ${list} against table ${table}`,
    );
    assert.equal(await section.getByText("Nothing moved").count(), 0);
    await section.getByText("12,480.50").waitFor();
    const summary = page.locator('[data-section="sec-1"]');
    assert.equal(await summary.locator("img").count(), 0);
    assert.deepEqual(
      await summary
        .getByTestId("story-source-link")
        .evaluateAll((els) => els.map((a) => a.getAttribute("href"))),
      ["https://example.org/report"],
    );
    await summary.getByTestId("story-source-text").getByText("Script").waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("a table row opens its record; a row with a forged id opens nothing", async () => {
    const page = await openSpotlight();
    const table = page
      .locator('[data-section="sec-2"]')
      .getByTestId("genui-table");
    await table.getByText("Forged link").click();
    assert.equal(await page.getByTestId("spotlight-dialog").isVisible(), true);
    await table.getByText("Brightwater Ltd").click();
    await page.getByTestId("spotlight-dialog").waitFor({ state: "hidden" });
    await waitFor(
      async () =>
        (await inStore(page, "tabs", (s) => s.activeTab?.type)) === "contact",
      "the contact tab",
    );
    assert.deepEqual(
      await inStore(page, "tabs", (s) => [
        s.activeTab.resourceId ?? s.activeTab.resource_id,
        s.activeTab.data?.name,
      ]),
      ["2", "Brightwater Ltd"],
    );
  });

  test("a status event for another run changes nothing", async () => {
    const page = await openSpotlight();
    await page.getByTestId("story-canvas").waitFor();
    await storyListening(page);
    const grace = userOf("grace@acme.test");
    await push(grace, {
      run_id: "story-99",
      type: "status",
      status: "failed",
      spent_cents: 999,
    });
    await push(grace, { run_id: "story-1", type: "budget", spent_cents: 50 });
    await page.getByTestId("story-spend").getByText("$0.50 spent").waitFor();
    assert.equal(
      await page.getByTestId("story-status").innerText(),
      "Done",
    );
    assert.equal(await page.getByTestId("story-failed").count(), 0);
  });
});

describe("a new story", () => {
  test("fills section by section until the budget caps it", async () => {
    await env.sim.control("PUT", "/control/workspaces/acme/stories", {
      step_ms: 0,
    });
    const page = await openSpotlight();
    await storyListening(page);
    await page.getByTestId("story-new").click();
    for (const key of ["invoices", "contacts", "deals", "tasks"])
      await page.locator(`[data-domain="${key}"]`).click();
    await page.getByText("Up to $0.50 of AI credit").waitFor();
    await page.getByTestId("story-run").click();
    await page.getByText("Your agents are on it").waitFor();
    const [post] = (await requestsTo(env.sim, "/api/generative-ui/story")).filter(
      (r) => r.method === "POST",
    );
    assert.deepEqual(post.body.extension_ids, [
      "invoices",
      "contacts",
      "deals",
      "tasks",
    ]);
    const runId = await inStore(page, "generativeUI", (s) => s.story.run.id);
    const step = () =>
      env.sim.control(
        "POST",
        `/control/workspaces/acme/stories/${runId}/step`,
      );
    await step();
    await page.getByTestId("story-stop").waitFor();
    for (const count of [1, 2, 3]) {
      await step();
      await waitFor(
        async () =>
          (await page.getByTestId("story-section").count()) === count,
        `section ${count}`,
      );
    }
    await page.getByText("$0.45 of $0.50").waitFor();
    await step();
    await page
      .getByText(
        "Budget cap reached, the run stopped here. Raise the throttle and run again for more.",
      )
      .waitFor();
    await page.getByText("$0.45 spent").waitFor();
    assert.equal(await page.getByTestId("story-stop").count(), 0);
    assert.equal(await page.getByTestId("story-section").count(), 3);
    assert.deepEqual(page.errors, []);
  });

  test("guidance alone is matched to domains first; the server's refusal is shown", async () => {
    await env.sim.control("PUT", "/control/workspaces/acme/stories", {
      step_ms: 0,
    });
    const page = await openSpotlight();
    await page.getByTestId("story-new").click();
    await page.getByTestId("story-example").first().click();
    await page
      .getByText("The agents will pick the data domains from your guidance")
      .waitFor();
    await page
      .getByTestId("story-guidance")
      .locator("textarea")
      .first()
      .fill("Which invoices are still unpaid?");
    await env.sim.control("POST", "/control/faults", {
      path: "/api/generative-ui/story",
      method: "POST",
      status: 422,
      body: { message: "The budget must be between $0.05 and $20.00." },
      count: 1,
    });
    await page.getByTestId("story-run").click();
    await page
      .getByTestId("story-error")
      .getByText("The budget must be between $0.05 and $20.00.")
      .waitFor();
    assert.equal(await page.getByTestId("story-builder").isVisible(), true);
    const [match] = (
      await requestsTo(env.sim, "/api/generative-ui/match")
    ).filter((r) => r.method === "POST");
    assert.deepEqual(match.body, { text: "Which invoices are still unpaid?" });
    await page.getByTestId("story-run").click();
    await page.getByTestId("story-canvas").waitFor();
    const posts = (await requestsTo(env.sim, "/api/generative-ui/story")).filter(
      (r) => r.method === "POST",
    );
    assert.deepEqual(posts.at(-1).body.extension_ids, ["invoices"]);
    assert.equal(posts.at(-1).body.guidance, "Which invoices are still unpaid?");
  });
});
