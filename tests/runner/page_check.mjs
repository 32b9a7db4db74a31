// Opens a report page in headless Chromium, driven over its DevTools pipe, and uses it as a person would: waits for
// the 3D view to be ready, clicks loops drawn in the view and rows of the sections table with real mouse events,
// and prints one JSON object with what it measured and found:
//   node page_check.mjs CHROMIUM PAGE PROFILE [picks]
// {bytes, readyMs, longestTaskAfterReadyMs, viewPicks: [{want, got}], rowPicks: [{want, rowPicked, redPixels,
// canvasOnScreen, windowScrollBefore, windowScrollAfter}], consoleErrors: [...], error}.
import { spawn } from 'node:child_process';
import { statSync } from 'node:fs';

const [chromium, page, profile, picksText] = process.argv.slice(2);
const picks = Number(picksText || 20);
const result = { bytes: statSync(page).size, viewPicks: [], rowPicks: [], consoleErrors: [] };

const args = ['--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
  '--no-first-run', '--window-size=1280,1200', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  'about:blank'];
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
const listeners = [];
let pending = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (let end; (end = pending.indexOf(0)) >= 0;) {
    const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
    pending = pending.subarray(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else {
      for (const listen of listeners) listen(message);
    }
  }
});
const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
  const id = nextId++;
  waiting.set(id, { resolve, reject });
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  const call = (method, params) => send(method, params, sessionId);
  const evaluate = async (expression) => {
    const { result: value, exceptionDetails } = await call('Runtime.evaluate',
      { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(exceptionDetails)}`);
    return value.value;
  };
  listeners.push((message) => {
    if (message.method === 'Runtime.consoleAPICalled' && message.params.type === 'error') {
      result.consoleErrors.push(message.params.args.map((a) => a.value || a.description).join(' '));
    }
    if (message.method === 'Runtime.exceptionThrown') {
      result.consoleErrors.push(message.params.exceptionDetails.text);
    }
  });
  await call('Runtime.enable');
  await call('Page.enable');
  // Long tasks and the moment the view is ready, recorded from the page's first moment.
  await call('Page.addScriptToEvaluateOnNewDocument', {
    source: `window.__tasks = []; window.__mine = [];
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__tasks.push([e.startTime, e.duration]); })
        .observe({ type: 'longtask', buffered: true });
      new MutationObserver(() => {
        const canvas = document.getElementById('view-3d');
        if (canvas && (canvas.dataset.ready || canvas.dataset.error) && !window.__readyAt) window.__readyAt = performance.now();
      }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready', 'data-error'] });`,
  });
  await call('Page.navigate', { url: `file://${page}` });
  const started = Date.now();
  while (!(await evaluate('window.__readyAt || 0')) && Date.now() - started < 30000) await sleep(50);
  result.readyMs = await evaluate('window.__readyAt || null');
  result.error = await evaluate("document.getElementById('view-3d').dataset.error || null");
  if (!result.readyMs || result.error) return;

  // The window shows the 3D view at its top and the table's box below it.
  await evaluate("window.scrollTo(0, document.getElementById('workbench').getBoundingClientRect().top + scrollY)");
  await sleep(300);
  const actions = [];
  const click = async (x, y) => {
    actions.push(await evaluate('performance.now()'));
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await call('Input.dispatchMouseEvent', { type, x, y, button: type === 'mouseMoved' ? 'none' : 'left',
        buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
    await sleep(60);
  };
  const pickedInstance = "(document.querySelector('#sections tbody tr.picked') || {dataset: {}}).dataset.section";

  // Clicks on loops in the view: after each, back to the whole model; the sections to click are spread over the
  // drawn ones, and each is clicked at its loop point farthest from every other drawn section's loops.
  for (let k = 0; k < picks; ++k) {
    const reset = await evaluate("(() => { const b = document.getElementById('view-reset').getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()");
    await click(reset[0], reset[1]);
    const spot = await evaluate(`(() => {
      const began = performance.now();
      const view = window.sectionView, drawn = view.drawnSections();
      const want = drawn[Math.floor((${k} + 0.5) * drawn.length / ${picks})];
      const box = document.getElementById('view-3d').getBoundingClientRect();
      const others = [];
      for (const s of drawn) if (s !== want) for (const p of view.screenPoints(s)) others.push(p);
      let best = null, clearance = -1;
      for (const p of view.screenPoints(want)) {
        if (p[0] < 2 || p[1] < 2 || p[0] > box.width - 2 || p[1] > box.height - 2) continue;
        let near = Infinity;
        for (const o of others) near = Math.min(near, Math.hypot(o[0] - p[0], o[1] - p[1]));
        if (near > clearance) { clearance = near; best = p; }
      }
      window.__mine.push([began, performance.now()]);
      return best && { want, x: box.left + best[0], y: box.top + best[1], clearance };
    })()`);
    if (!spot) continue;
    await click(spot.x, spot.y);
    result.viewPicks.push({ want: spot.want, got: Number(await evaluate(pickedInstance)), clearance: spot.clearance });
  }

  // Clicks on rows: each brought into the table's box by the row of the one before or by scrolling the box, as a
  // person scrolls it.
  const rows = await evaluate("JSON.parse(document.getElementById('table-data').textContent).length");
  for (let k = 0; k < picks; ++k) {
    const index = Math.floor((k + 0.5) * rows / picks);
    await evaluate(`(() => { const box = document.getElementById('table-box');
      const row = document.querySelector('#sections tbody tr.row');
      box.scrollTop = ${index} * row.getBoundingClientRect().height; })()`);
    await sleep(120);
    const spot = await evaluate(`(() => {
      const box = document.getElementById('table-box').getBoundingClientRect();
      for (const tr of document.querySelectorAll('#sections tbody tr.row')) {
        const r = tr.getBoundingClientRect();
        if (r.top > box.top + 80 && r.bottom < box.bottom - 4 && r.bottom < innerHeight)
          return { want: Number(tr.dataset.section), x: r.left + 20, y: r.top + r.height / 2 };
      }
      return null; })()`);
    if (!spot) continue;
    const before = await evaluate('scrollY');
    await click(spot.x, spot.y);
    await sleep(100);
    const seen = await evaluate(`(() => {
      const began = performance.now();
      const canvas = document.getElementById('view-3d'), r = canvas.getBoundingClientRect();
      const copy = document.createElement('canvas');
      copy.width = canvas.width; copy.height = canvas.height;
      const g = copy.getContext('2d');
      g.drawImage(canvas, 0, 0);
      const pixels = g.getImageData(0, 0, copy.width, copy.height).data;
      let red = 0;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i] > 170 && pixels[i + 1] < 90 && pixels[i + 2] < 90) ++red;
      window.__mine.push([began, performance.now()]);
      return { red, onScreen: r.top >= 0 && r.bottom <= innerHeight && r.height > 0, scroll: scrollY };
    })()`);
    result.rowPicks.push({ want: spot.want, rowPicked: Number(await evaluate(pickedInstance)), redPixels: seen.red,
      canvasOnScreen: seen.onScreen, windowScrollBefore: before, windowScrollAfter: seen.scroll });
  }
  const readyAt = result.readyMs;
  result.tasksAfterReady = await evaluate(
    `window.__tasks.filter(([start, d]) => start >= ${readyAt} &&
      !window.__mine.some(([a, b]) => start + d >= a && start <= b))`);
  result.actions = actions;
  result.longestTaskAfterReadyMs = await evaluate(
    `window.__tasks.filter(([start, d]) => start >= ${readyAt} &&
      !window.__mine.some(([a, b]) => start + d >= a && start <= b)).reduce((m, [, d]) => Math.max(m, d), 0)`);
  result.longestTaskMs = await evaluate('window.__tasks.reduce((m, [, d]) => Math.max(m, d), 0)');
}

const timer = setTimeout(() => { result.error = 'timed out'; finish(); }, 90000);
function finish() {
  clearTimeout(timer);
  process.stdout.write(JSON.stringify(result) + '\n');
  browser.kill('SIGKILL');
  process.exit(0);
}
main().then(finish, (error) => { result.error = String(error && error.stack || error); finish(); });
