// Voice agents in the signed-in frame against the simulator: the index and
// the builder's tab identity, pronunciations saved only whole, and an
// outbound campaign from a drafted brief to contacts with and without a phone.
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

const activeTab = (page) =>
  inStore(page, "tabs", (s) =>
    s.activeTab ? [s.activeTab.type, s.activeTab.resource_id] : null,
  );
const requests = async (path, method) =>
  (await requestsTo(env.sim, path)).filter((r) => r.method === method);

async function openIndex() {
  const page = await openSignedIn(env, acme, grace);
  await inStore(
    page,
    "tabs",
    (tabs) => void tabs.openTab("native_voice_agents", "list", {}),
  );
  await page.getByTestId("voice-agents").waitFor();
  return page;
}

describe("voice agents", () => {
  test("one card per direction opens its builder; back returns to the list tab", async () => {
    const page = await openIndex();
    const card = (d) => page.locator(`[data-direction="${d}"]`);
    await card("inbound").getByText("Eve").waitFor();
    await card("inbound").getByText("1 tools enabled").waitFor();
    await card("outbound").getByText("No voice set").waitFor();
    await card("inbound").click();
    await page.getByTestId("voice-agent-builder").waitFor();
    assert.deepEqual(await activeTab(page), ["voice_agent_builder", "va-1"]);
    // the agent's own tools, with the server's view of what is implied
    const tool = (id) => page.locator(`[data-tool="${id}"]`);
    await tool("transfer_call").getByText("Auto-enabled").waitFor();
    await tool("cancel_booking").getByText("Unavailable").waitFor();
    assert.equal(
      await tool("book_appointment").locator("input").isChecked(),
      true,
    );
    assert.equal(await tool("take_message").locator("input").isChecked(), false);
    await page
      .getByTestId("voice-inbound-number")
      .getByText("Call 447700900001 to talk to your agent.")
      .waitFor();
    await page.getByTestId("voice-back").click();
    await page.getByTestId("voice-agents").waitFor();
    assert.deepEqual(await activeTab(page), ["native_voice_agents", "list"]);
    assert.equal(
      await inStore(
        page,
        "tabs",
        (s) => s.tabs.filter((t) => t.type === "native_voice_agents").length,
      ),
      1,
    );
  });

  test("a pronunciation without its spoken form is not saved but stays; a new outbound agent is created once", async () => {
    const page = await openIndex();
    await page.locator('[data-direction="outbound"]').click();
    await page.getByTestId("voice-agent-builder").waitFor();
    assert.deepEqual(await activeTab(page), ["voice_agent_builder", "outbound"]);
    const rows = page.getByTestId("voice-pronunciation");
    await rows.first().waitFor();
    await page.getByTestId("voice-pronunciation-add").click();
    await rows.nth(1).getByLabel("Word").fill("Vask");
    await rows.nth(1).getByLabel("Word").blur();
    await waitFor(
      async () =>
        (await requests("/api/ext_dialer/settings", "PUT")).length === 1,
      "the save",
    );
    const [put] = await requests("/api/ext_dialer/settings", "PUT");
    assert.deepEqual(put.body, {
      pronunciations: [{ word: "Acme", say_as: "ack-mee" }],
    });
    await waitFor(
      async () =>
        (await requests("/api/ext_dialer/settings", "GET")).length >= 2,
      "the reload",
    );
    assert.equal(await rows.count(), 2);
    assert.equal(await rows.nth(1).getByLabel("Word").inputValue(), "Vask");

    await page.getByTestId("voice-save").click();
    await page.getByTestId("voice-save-state").getByText("Saved").waitFor();
    await page.getByTestId("voice-save").click();
    await waitFor(
      async () =>
        (await requestsTo(env.sim, "/api/ext_dialer/agents/va-11")).length ===
        1,
      "the second save",
    );
    const [created] = await requests("/api/ext_dialer/agents", "POST");
    assert.deepEqual(
      [created.body.name, created.body.type, created.body.voice_id],
      ["Outbound Agent", "outbound", "v-ara"],
    );
    assert.equal("pin_bypass" in created.body.data, false);
  });
});

describe("the builder's voice, recording and history", () => {
  test("the preview plays the server's spoken clip; recording saves at once; a changed pronunciation moves to the history", async () => {
    const page = await openIndex();
    await page.locator('[data-direction="inbound"]').click();
    await page.getByTestId("voice-agent-builder").waitFor();
    // what the page hands the audio element, read back from its address
    await page.evaluate(() => {
      window.__clips = [];
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function () {
        window.__clips.push(
          fetch(this.src).then(async (r) => {
            const bytes = new Uint8Array(await r.arrayBuffer());
            return { type: r.headers.get("content-type"), size: bytes.length, head: [...bytes.slice(0, 4)] };
          }),
        );
        return play.call(this);
      };
    });
    await page.getByTestId("voice-select").getByText("Eve").waitFor();
    await page.getByTestId("voice-preview").click();
    await waitFor(async () => (await requests("/api/ext_dialer/voices/preview", "POST")).length === 1, "the preview");
    const [preview] = await requests("/api/ext_dialer/voices/preview", "POST");
    assert.deepEqual(preview.body, {
      voice: "v-eve",
      text: "Hello! I'm Eve, your inbound agent. This is how I'll sound when I answer your calls.",
    });
    await page.waitForFunction(() => window.__clips.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__clips[0]), {
      type: "audio/mpeg",
      size: 8 * 417,
      head: [0xff, 0xfb, 0x90, 0x64],
    });

    const recording = page.getByTestId("voice-recording");
    await page.getByText("£0.02 per minute").waitFor();
    await recording.locator("input").click();
    await waitFor(async () => (await requests("/api/ext_dialer/settings", "PUT")).length === 1, "the recording save");
    assert.deepEqual((await requests("/api/ext_dialer/settings", "PUT"))[0].body, { record_calls: true });

    const row = page.getByTestId("voice-pronunciation").first();
    await row.getByLabel("Say it as").fill("ack-mi");
    await row.getByLabel("Say it as").blur();
    const history = page.getByTestId("voice-pronunciation-history");
    await history.getByText("Acme → ack-mee · Grace Owner, January 5, 2026").waitFor();
    const entries = await history.locator(".text-medium-emphasis").allInnerTexts();
    assert.deepEqual(entries, [
      "Acme → ack-mee · Grace Owner, January 5, 2026",
      "Acme → ak-me · Ada Staff, December 1, 2025",
    ]);
    assert.deepEqual(page.errors, []);
  });
});

describe("the builder's tests", () => {
  test("a greeting test shows its feedback; a test call shows the server's refusal, then the calling text", async () => {
    const page = await openIndex();
    await page.locator('[data-direction="outbound"]').click();
    await page.getByTestId("voice-agent-builder").waitFor();
    await page.getByTestId("voice-greeting").locator("textarea").first().fill("Hi, Acme calling");
    await page.getByTestId("voice-greeting-test").click();
    await page.getByTestId("voice-greeting-feedback").getByText("Clear and friendly.").waitFor();
    const [test] = await requests("/api/ext_dialer/agents/greeting-test", "POST");
    assert.deepEqual(test.body, { voice: "v-ara", greeting: "Hi, Acme calling", type: "outbound" });

    const phone = page.getByTestId("voice-test-call").locator("input");
    await phone.fill("12");
    await page.getByTestId("voice-call-me").click();
    await page
      .getByTestId("voice-test-result")
      .getByText("Enter the number in international format, like +44 7700 900123.")
      .waitFor();
    await page.getByTestId("voice-save").click();
    await page.getByTestId("voice-save-state").getByText("Saved").waitFor();
    await phone.fill("+44 7700 900123");
    await page.getByTestId("voice-call-me").click();
    await page
      .getByTestId("voice-test-result")
      .getByText("Calling your phone now, pick up to meet your agent.")
      .waitFor();
  });
});

async function openCampaign() {
  const page = await openSignedIn(env, acme, grace);
  await inStore(page, "outboundInvoker", (s) => s.onAgentCall());
  await page.getByTestId("outbound-dialog").waitFor();
  return page;
}

async function draftBrief(page) {
  await page.getByTestId("outbound-task").locator("textarea").first().fill("Confirm next week's visits");
  await page.getByTestId("outbound-draft").click();
  await page.getByTestId("outbound-objective").waitFor();
}

async function pick(page, name) {
  const field = page.getByTestId("outbound-recipients");
  await field.locator("input:not([type=hidden])").fill(name.slice(0, 5));
  await page.getByRole("option", { name }).click();
}

describe("an outbound campaign", () => {
  test("a task of 9 characters cannot be drafted; without credit the brief says so", async () => {
    const page = await openCampaign();
    const task = page.getByTestId("outbound-task").locator("textarea").first();
    await task.fill("123456789");
    assert.equal(await page.getByTestId("outbound-draft").isDisabled(), true);
    await page
      .getByText(
        "Describe the task above, then draft the brief to choose recipients and start calls.",
      )
      .waitFor();
    await env.sim.control("PUT", "/control/workspaces/acme/dialer", {
      insufficient_credits: true,
    });
    await task.fill("1234567890");
    await page.getByTestId("outbound-draft").click();
    await page
      .getByTestId("outbound-error")
      .getByText("Not enough credits, top up to draft a brief.")
      .waitFor();
    assert.deepEqual(await requests("/api/ext_dialer/outbound/plan", "POST").then((r) => r.map((x) => x.body.task)), ["1234567890"]);
  });

  test("three contacts, one without a phone, start two calls and name the third", async () => {
    const page = await openCampaign();
    await draftBrief(page);
    // the proposed tool is switched on beside the default one
    assert.equal(await page.locator('[data-tool="book_meeting"] input').isChecked(), true);
    for (const name of ["Brightwater Ltd", "Cobalt Freight", "Foxglove Studio"])
      await pick(page, name);
    await page.getByTestId("outbound-no-phone").getByText("Foxglove Studio").waitFor();
    const start = page.getByTestId("outbound-start");
    await start.getByText("Start calls (2)").waitFor();
    await start.click();
    await page.getByTestId("outbound-dialog").waitFor({ state: "detached" });
    const [batch] = await requests("/api/ext_dialer/batches", "POST");
    assert.deepEqual(batch.body.items, [
      { contact_id: "2", phone_number: "+44 20 7946 0000" },
      { contact_id: "3", phone_number: "+44 20 7946 0000" },
    ]);
    assert.deepEqual(
      [batch.body.max_cost_usd_cents, batch.body.per_call_max_minutes, batch.body.enabled_tools.sort()],
      [500, 10, ["book_meeting", "send_sms"]],
    );
    assert.match(batch.body.objective, /^Call each customer about: .*\nOpen with: /);
    await waitFor(async () => (await activeTab(page))?.[0] === "native_dialer", "the dialer tab");
  });

  test("the server's refusal of a campaign is shown", async () => {
    const page = await openCampaign();
    await draftBrief(page);
    await pick(page, "Brightwater Ltd");
    await env.sim.control("POST", "/control/faults", {
      path: "/api/ext_dialer/batches",
      status: 422,
      body: { message: "Minutes per call must be between 1 and 60." },
    });
    await page.getByTestId("outbound-start").click();
    await page
      .getByTestId("outbound-error")
      .getByText("Minutes per call must be between 1 and 60.")
      .waitFor();
    assert.equal(await page.getByTestId("outbound-dialog").isVisible(), true);
  });
});
