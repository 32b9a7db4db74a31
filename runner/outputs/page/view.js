// The interactive parts of index.html: the sections table (only the rows in view exist, each drawing its picture
// when it appears), the 3D view of the body, the centerline and the section loops, the link between the view, the
// table and the plot (a section picked in one is shown picked in all), and the scale toggle of the pictures.
// Bundled with three.js into one script that the page carries inline, so that the page needs no network.
//
// The page provides two JSON script elements. "table-data": one array per instance: [instance, ok, problems,
// arc length, kind, centerline, then with a sketch: name, svg file, region rule, loops around, other loops, net
// area, equivalent diameter, bore area, hydraulic diameter, width min, width max, ovality, wall min, wall mean].
// "view-data": body {positions, normals, indices} as base64 little-endian Float32 / Uint32 arrays; centerline:
// base64 Float32 points; sharedExtent (mm); sections: {count, instances (Uint32), frames (Float32, 15 a section:
// origin, x axis, y axis, focus x, y, radius, mid-curve x, y, point step), loopCounts (Uint32), loopFlags (Uint8:
// kind 0 region, 1 other, 2 open in the low bits, 4 closed, 8 far from the focus), pointCounts (Uint32), points
// (Int16 x, y steps from the focus centre)}.
// The canvas gets data-ready="true" once it has drawn the body and the sections and the drawing is not blank,
// or data-error with the reason when it cannot draw.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/addons/lines/LineSegmentsGeometry.js';
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';

const kLoopColors = [0x1f4e79, 0x595959, 0xe36c09];
const kPickedColor = 0xd62728;
const kBackground = 0xf4f6f8;
const kFar = 8;
const kClosed = 4;
// At most this many sections' loops are drawn at once; where more are in view, an even share of them.
const kDrawnSections = 600;
// A click picks the drawn loop within this many pixels of it.
const kPickPixels = 6;
const kRowOverscan = 15;
// Drawn sections lie at least about this many pixels apart on screen.
const kSectionPixels = 8;

function decode(base64, Type) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return new Type(bytes.buffer, 0, bytes.byteLength / Type.BYTES_PER_ELEMENT);
}

// The sections' loops, decoded once: where each section's loops and points start.
class Sections {
  constructor(data) {
    const count = data ? data.count : 0;
    this.count = count;
    if (!count) return;
    this.instances = decode(data.instances, Uint32Array);
    this.frames = decode(data.frames, Float32Array);
    this.loopCounts = decode(data.loopCounts, Uint32Array);
    this.loopFlags = decode(data.loopFlags, Uint8Array);
    this.pointCounts = decode(data.pointCounts, Uint32Array);
    this.points = decode(data.points, Int16Array);
    this.firstLoop = new Uint32Array(count + 1);
    for (let s = 0; s < count; ++s) this.firstLoop[s + 1] = this.firstLoop[s] + this.loopCounts[s];
    const loops = this.firstLoop[count];
    this.firstPoint = new Uint32Array(loops + 1);
    for (let l = 0; l < loops; ++l) this.firstPoint[l + 1] = this.firstPoint[l] + this.pointCounts[l];
    this.byInstance = new Map();
    for (let s = 0; s < count; ++s) this.byInstance.set(this.instances[s], s);
    // Each section's focus centre and normal in model space, for culling and picking.
    this.centres = new Float32Array(count * 3);
    this.normals = new Float32Array(count * 3);
    for (let s = 0; s < count; ++s) {
      const f = this.frame(s);
      for (let k = 0; k < 3; ++k) this.centres[3 * s + k] = f[k] + f[3 + k] * f[9] + f[6 + k] * f[10];
      const n = new THREE.Vector3(f[3], f[4], f[5]).cross(new THREE.Vector3(f[6], f[7], f[8])).normalize();
      this.normals.set([n.x, n.y, n.z], 3 * s);
    }
  }
  frame(s) { return this.frames.subarray(15 * s, 15 * s + 15); }
  radius(s) { return this.frames[15 * s + 11]; }
  // Calls visit(flags, x[], y[]) per loop of section s, in sketch mm.
  eachLoop(s, visit) {
    const f = this.frame(s);
    for (let l = this.firstLoop[s]; l < this.firstLoop[s + 1]; ++l) {
      const n = this.pointCounts[l], at = 2 * this.firstPoint[l];
      const xs = new Float64Array(n), ys = new Float64Array(n);
      for (let i = 0; i < n; ++i) {
        xs[i] = f[9] + this.points[at + 2 * i] * f[14];
        ys[i] = f[10] + this.points[at + 2 * i + 1] * f[14];
      }
      visit(this.loopFlags[l], xs, ys);
    }
  }
  // The line segments of section s's loops in model space (pairs of points), those far from its focus only when
  // `far`, into `out`; `colour(flags)` gives each segment's colour into `colours`.
  segments(s, far, out, colours, colour) {
    const f = this.frame(s);
    this.eachLoop(s, (flags, xs, ys) => {
      if ((flags & kFar) && !far) return;
      const n = xs.length;
      const c = colours ? colour(flags) : null;
      const end = (flags & kClosed) ? n : n - 1;
      for (let i = 0; i < end; ++i) {
        const j = (i + 1) % n;
        for (const k of [i, j]) {
          out.push(f[0] + f[3] * xs[k] + f[6] * ys[k], f[1] + f[4] * xs[k] + f[7] * ys[k],
            f[2] + f[5] * xs[k] + f[8] * ys[k]);
          if (colours) colours.push(c.r, c.g, c.b);
        }
      }
    });
  }
}

// Marks the section picked in the table, the plot and the view; `from` names where the pick came from.
const pickers = [];
let picked = null;
function pick(instance, from) {
  picked = instance;
  for (const picker of pickers) picker(instance, from);
}

// The sections table: rows made as they scroll into view, in the table's own scroll box.
function startTable(rows, sections, sharedExtent) {
  const box = document.getElementById('table-box');
  const body = document.querySelector('#sections tbody');
  if (!box || !body) return;
  const toggle = document.getElementById('shared-scale');
  const problemsOnly = document.getElementById('problems-only');
  const count = document.getElementById('table-count');
  let shown = rows.map((_, i) => i);
  let rowHeight = 68;
  const rowOf = new Map(rows.map((row, i) => [row[0], i]));

  const cell = (tr, text, className) => {
    const td = tr.insertCell();
    if (className) td.className = className;
    if (text !== null && text !== undefined) td.textContent = String(text);
    return td;
  };
  const number = (tr, value, digits) => cell(tr, value === null || value === undefined ? '' :
    Number(value).toFixed(digits), 'number');
  const makeRow = (row) => {
    const tr = document.createElement('tr');
    tr.dataset.section = String(row[0]);
    tr.className = 'row';
    if (row[0] === picked) tr.classList.add('picked');
    cell(tr, row[0]);
    cell(tr, row[1] ? 'ok' : 'problem', row[1] ? 'ok' : 'bad');
    const problems = cell(tr, null, 'bad');
    if (row[2]) {
      const div = document.createElement('div');
      div.className = 'diagnostics';
      div.textContent = row[2];
      div.title = row[2];
      problems.appendChild(div);
    }
    number(tr, row[3], 3);
    cell(tr, row[4]);
    cell(tr, row[5]);
    if (row.length <= 6) {
      cell(tr, 'none');
      for (let k = 0; k < 13; ++k) cell(tr, '');
      return tr;
    }
    const name = cell(tr, null);
    const div = document.createElement('div');
    div.className = 'name';
    div.textContent = row[6];
    div.title = row[6];
    name.appendChild(div);
    const picture = cell(tr, null);
    const s = sections.byInstance.get(row[0]);
    if (s !== undefined) {
      const canvas = drawPicture(sections, s, toggle && toggle.checked ? sharedExtent : 0);
      canvas.title = row[6];
      if (row[7]) {
        const link = document.createElement('a');
        link.href = row[7];
        link.title = row[7];
        link.appendChild(canvas);
        picture.appendChild(link);
      } else {
        picture.appendChild(canvas);
      }
    }
    cell(tr, row[8]);
    cell(tr, row[9]);
    cell(tr, row[10]);
    for (let k = 11; k < 20; ++k) number(tr, row[k], k === 17 ? 6 : 4);
    return tr;
  };

  let drawnRange = null;
  const render = (force) => {
    const first = Math.max(0, Math.floor(box.scrollTop / rowHeight) - kRowOverscan);
    const last = Math.min(shown.length, Math.ceil((box.scrollTop + box.clientHeight) / rowHeight) + kRowOverscan);
    if (!force && drawnRange && drawnRange[0] === first && drawnRange[1] === last) return;
    drawnRange = [first, last];
    const fragment = document.createDocumentFragment();
    const spacer = (height) => {
      const tr = document.createElement('tr');
      tr.className = 'spacer';
      tr.style.height = `${height}px`;
      return tr;
    };
    fragment.appendChild(spacer(first * rowHeight));
    for (let i = first; i < last; ++i) fragment.appendChild(makeRow(rows[shown[i]]));
    fragment.appendChild(spacer((shown.length - last) * rowHeight));
    body.replaceChildren(fragment);
    const sample = body.querySelector('tr.row');
    if (sample && Math.abs(sample.getBoundingClientRect().height - rowHeight) > 0.5) {
      rowHeight = sample.getBoundingClientRect().height;
      render(true);
    }
  };
  let queued = false;
  box.addEventListener('scroll', () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => { queued = false; render(false); });
  });
  const refilter = () => {
    shown = rows.map((_, i) => i).filter((i) => !problemsOnly || !problemsOnly.checked || !rows[i][1]);
    if (count) count.textContent = `${shown.length} of ${rows.length} sections shown`;
    render(true);
  };
  if (problemsOnly) problemsOnly.addEventListener('change', refilter);
  if (toggle) toggle.addEventListener('change', () => render(true));
  body.addEventListener('click', (event) => {
    const tr = event.target.closest('tr.row');
    if (tr && !event.target.closest('a')) pick(Number(tr.dataset.section), 'table');
  });
  refilter();

  // The extremes of the net area, for the jump buttons.
  const extreme = (better) => {
    let best = null;
    for (const row of rows) {
      if (row.length > 11 && row[11] !== null && (best === null || better(row[11], best[11]))) best = row;
    }
    return best;
  };
  for (const [id, better] of [['jump-min', (a, b) => a < b], ['jump-max', (a, b) => a > b]]) {
    const button = document.getElementById(id);
    const row = extreme(better);
    if (!button) continue;
    if (!row) button.disabled = true;
    else button.addEventListener('click', () => pick(row[0], 'jump'));
  }

  pickers.push((instance) => {
    body.querySelectorAll('tr.row').forEach((tr) => {
      tr.classList.toggle('picked', Number(tr.dataset.section) === instance);
    });
    let at = shown.indexOf(rowOf.get(instance));
    if (at < 0 && problemsOnly && problemsOnly.checked) {
      problemsOnly.checked = false;
      refilter();
      at = shown.indexOf(rowOf.get(instance));
    }
    if (at < 0) return;
    // The row comes into view inside the table's box; the window keeps its place.
    const header = document.querySelector('#sections thead');
    const top = (header ? header.offsetHeight : 0) + at * rowHeight;
    const headerHeight = header ? header.offsetHeight : 0;
    if (top - headerHeight < box.scrollTop || top + rowHeight > box.scrollTop + box.clientHeight) {
      box.scrollTop = Math.max(0, top - headerHeight - (box.clientHeight - headerHeight - rowHeight) / 2);
      render(false);
    }
  });
}

// A section's picture: its loops in sketch mm, y up, centred on its focus (the region's loops) and `extent` mm
// across (0: fitted to the focus); loops beyond the edge are cut there, and loops far from the focus are drawn
// faint, as context.
function drawPicture(sections, s, extent) {
  const size = 60, ratio = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.className = 'picture';
  canvas.width = Math.round(size * ratio);
  canvas.height = Math.round(size * ratio);
  const f = sections.frame(s);
  const across = extent > 0 ? extent : 2.3 * f[11];
  const scale = canvas.width / across;
  const g = canvas.getContext('2d');
  const x = (v) => canvas.width / 2 + (v - f[9]) * scale;
  const y = (v) => canvas.height / 2 - (v - f[10]) * scale;
  const paths = [new Path2D(), new Path2D(), new Path2D(), new Path2D()];  // region, other, open, far
  sections.eachLoop(s, (flags, xs, ys) => {
    const path = paths[(flags & kFar) ? 3 : flags & 3];
    for (let i = 0; i < xs.length; ++i) (i ? path.lineTo : path.moveTo).call(path, x(xs[i]), y(ys[i]));
    if (flags & kClosed) path.closePath();
  });
  g.lineWidth = 1.2 * ratio;
  g.globalAlpha = 0.45;
  g.strokeStyle = '#595959';
  g.stroke(paths[3]);
  g.globalAlpha = 1;
  g.fillStyle = '#d9d9d9';
  g.fill(paths[1], 'evenodd');
  g.strokeStyle = '#595959';
  g.stroke(paths[1]);
  g.fillStyle = '#9cc3e6';
  g.fill(paths[0], 'evenodd');
  g.strokeStyle = '#1f4e79';
  g.stroke(paths[0]);
  g.strokeStyle = '#e36c09';
  g.stroke(paths[2]);
  g.fillStyle = '#000';
  g.beginPath();
  g.arc(x(f[12]), y(f[13]), 1.5 * ratio, 0, 2 * Math.PI);
  g.fill();
  return canvas;
}

// The plot: a mark per section (or, on dense runs, one strip that picks the section nearest in arc length).
function startPlot(rows) {
  const plot = document.getElementById('area-plot');
  if (!plot) return;
  plot.querySelectorAll('.mark[data-section]').forEach((mark) => {
    mark.addEventListener('click', () => pick(Number(mark.dataset.section), 'plot'));
  });
  pickers.push((instance) => {
    plot.querySelectorAll('.mark.picked').forEach((mark) => mark.classList.remove('picked'));
    const mark = plot.querySelector(`.mark[data-section="${instance}"]`);
    if (mark) mark.classList.add('picked');
  });
  const strip = plot.querySelector('.hit-all');
  if (!strip) return;
  const left = Number(strip.dataset.sLeft), width = Number(strip.dataset.sWidth), top = Number(strip.dataset.sTop);
  const order = rows.map((row) => [row[3], row[0]]).sort((a, b) => a[0] - b[0]);
  const line = document.getElementById('plot-pick');
  strip.addEventListener('click', (event) => {
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(plot.getScreenCTM().inverse());
    const s = ((point.x - left) / width) * top;
    let lo = 0, hi = order.length - 1;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (order[mid][0] < s) lo = mid; else hi = mid;
    }
    const best = Math.abs(order[lo][0] - s) <= Math.abs(order[hi][0] - s) ? order[lo] : order[hi];
    pick(best[1], 'plot');
  });
  const arcOf = new Map(rows.map((row) => [row[0], row[3]]));
  pickers.push((instance) => {
    if (!line || !arcOf.has(instance)) return;
    const x = left + (arcOf.get(instance) / top) * width;
    line.setAttribute('x1', x);
    line.setAttribute('x2', x);
    line.setAttribute('visibility', 'visible');
  });
}

function lineOf(points, color) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(points, 3));
  return new THREE.Line(geometry, new THREE.LineBasicMaterial({ color }));
}

function startView(canvas, data, sections) {
  // Smoothed edges cost a renderer without a GPU dearly; a dense run draws without them.
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: sections.count <= 2000, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(kBackground);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x8090a0, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.2);
  scene.add(sun);

  const model = new THREE.Group();
  scene.add(model);
  if (data.body && data.body.indices) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(decode(data.body.positions, Float32Array), 3));
    geometry.setAttribute('normal', new THREE.BufferAttribute(decode(data.body.normals, Float32Array), 3));
    geometry.setIndex(new THREE.BufferAttribute(decode(data.body.indices, Uint32Array), 1));
    const material = new THREE.MeshStandardMaterial({
      color: 0xb8c2d0, metalness: 0.1, roughness: 0.7, transparent: true, opacity: 0.35, depthWrite: false,
      side: THREE.DoubleSide,
    });
    model.add(new THREE.Mesh(geometry, material));
  }
  if (data.centerline) model.add(lineOf(decode(data.centerline, Float32Array), 0x222222));

  // The bounds of everything: the body, the centerline and every section's focus.
  const bounds = new THREE.Box3().setFromObject(model);
  for (let s = 0; s < sections.count; ++s) {
    const c = new THREE.Vector3().fromArray(sections.centres, 3 * s);
    const r = sections.radius(s);
    bounds.expandByPoint(c.clone().addScalar(r)).expandByPoint(c.clone().addScalar(-r));
  }
  const sphere = bounds.isEmpty() ? new THREE.Sphere(new THREE.Vector3(), 1) : bounds.getBoundingSphere(new THREE.Sphere());
  const radius = Math.max(sphere.radius, 1e-6);
  const camera = new THREE.PerspectiveCamera(40, canvas.clientWidth / canvas.clientHeight, radius / 2000, radius * 100);
  camera.up.set(0, 0, 1);
  const controls = new OrbitControls(camera, canvas);
  const viewWhole = () => {
    camera.position.copy(sphere.center).add(new THREE.Vector3(1.2, -1.6, 1.0).multiplyScalar(radius * 1.5));
    controls.target.copy(sphere.center);
    controls.update();
  };

  // The loops drawn: those of the sections in view, an even share of them where there are too many, dimmed while
  // a section is picked; the picked section's loops drawn thick on top, with its far loops.
  const loopsMaterial = new THREE.LineBasicMaterial({ vertexColors: true });
  const loops = new THREE.LineSegments(new THREE.BufferGeometry(), loopsMaterial);
  loops.frustumCulled = false;
  scene.add(loops);
  const pickedMaterial = new LineMaterial({ color: kPickedColor, linewidth: 3, depthTest: false });
  pickedMaterial.resolution.set(canvas.clientWidth, canvas.clientHeight);
  let pickedLines = null;
  let drawn = [];           // the sections drawn
  let drawnSegments = null;  // their segments' end points, model space
  let drawnOwners = null;    // the section of each segment
  const background = new THREE.Color(kBackground);
  const colours = kLoopColors.map((c) => new THREE.Color(c));
  const dimmed = colours.map((c) => c.clone().lerp(background, 0.75));
  const choose = () => {
    camera.updateMatrixWorld();
    const frustum = new THREE.Frustum().setFromProjectionMatrix(
      new THREE.Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse));
    const inView = [];
    const sphereOf = new THREE.Sphere();
    for (let s = 0; s < sections.count; ++s) {
      sphereOf.center.fromArray(sections.centres, 3 * s);
      sphereOf.radius = 1.5 * sections.radius(s);
      if (frustum.intersectsSphere(sphereOf)) inView.push(s);
    }
    // Sections closer on screen than a few pixels are thinned to an even share, as are more than the budget.
    const box = canvas.getBoundingClientRect();
    let path = 0;
    const v = new THREE.Vector3();
    let last = null;
    for (const s of inView) {
      v.fromArray(sections.centres, 3 * s).project(camera);
      const at = [v.x * box.width / 2, v.y * box.height / 2];
      if (last) path += Math.hypot(at[0] - last[0], at[1] - last[1]);
      last = at;
    }
    const spacing = inView.length > 1 ? path / (inView.length - 1) : Infinity;
    const stride = Math.max(1, Math.ceil(inView.length / kDrawnSections), Math.ceil(kSectionPixels / spacing));
    drawn = inView.filter((s) => s % stride === 0);
    const points = [], pointColours = [], owners = [];
    const palette = picked === null ? colours : dimmed;
    for (const s of drawn) {
      const before = points.length;
      sections.segments(s, false, points, pointColours, (flags) => palette[flags & 3]);
      for (let k = before; k < points.length; k += 6) owners.push(s);
    }
    drawnSegments = new Float32Array(points);
    drawnOwners = owners;
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(drawnSegments, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(pointColours), 3));
    loops.geometry.dispose();
    loops.geometry = geometry;
    canvas.dataset.drawnSections = String(drawn.length);
  };
  const showPicked = () => {
    if (pickedLines) {
      scene.remove(pickedLines);
      pickedLines.geometry.dispose();
      pickedLines = null;
    }
    const s = picked === null ? undefined : sections.byInstance.get(picked);
    if (s === undefined) return;
    const points = [];
    sections.segments(s, true, points, null, null);
    if (!points.length) return;
    const geometry = new LineSegmentsGeometry().setPositions(points);
    pickedLines = new LineSegments2(geometry, pickedMaterial);
    pickedLines.renderOrder = 2;
    scene.add(pickedLines);
  };

  const render = () => {
    sun.position.copy(camera.position);
    renderer.render(scene, camera);
  };
  const redraw = () => { choose(); render(); };
  controls.addEventListener('change', render);
  controls.addEventListener('end', redraw);
  canvas.addEventListener('wheel', () => { clearTimeout(canvas.wheelTimer); canvas.wheelTimer = setTimeout(redraw, 150); },
    { passive: true });
  window.addEventListener('resize', () => {
    renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
    camera.aspect = canvas.clientWidth / canvas.clientHeight;
    camera.updateProjectionMatrix();
    pickedMaterial.resolution.set(canvas.clientWidth, canvas.clientHeight);
    redraw();
  });
  const reset = document.getElementById('view-reset');
  if (reset) reset.addEventListener('click', () => { viewWhole(); redraw(); });

  // The view turns to the picked section: the orbit centre moves onto it and the camera comes close enough to see
  // its loops apart from its neighbours', looking from where it looked.
  const moveTo = (s) => {
    const centre = new THREE.Vector3().fromArray(sections.centres, 3 * s);
    const offset = camera.position.clone().sub(controls.target);
    const distance = Math.min(offset.length(), 12 * Math.max(sections.radius(s), radius / 2000));
    camera.position.copy(centre).add(offset.setLength(distance));
    controls.target.copy(centre);
    controls.update();
  };
  pickers.push((instance, from) => {
    const s = sections.byInstance.get(instance);
    if (s !== undefined && from !== 'view') moveTo(s);
    showPicked();
    redraw();
  });

  // A click picks the drawn loop nearest the cursor on screen (within a few pixels), else the first section whose
  // plane the ray through the cursor crosses within its focus.
  const screenOf = (x, y, z, box, v) => {
    v.set(x, y, z).project(camera);
    return [(v.x + 1) * box.width / 2, (1 - v.y) * box.height / 2, v.z];
  };
  const pickAt = (px, py, box) => {
    let best = null, bestDistance = kPickPixels, bestDepth = Infinity;
    const v = new THREE.Vector3();
    for (let k = 0; k < drawnOwners.length; ++k) {
      const a = screenOf(drawnSegments[6 * k], drawnSegments[6 * k + 1], drawnSegments[6 * k + 2], box, v);
      const b = screenOf(drawnSegments[6 * k + 3], drawnSegments[6 * k + 4], drawnSegments[6 * k + 5], box, v);
      if (a[2] > 1 || b[2] > 1 || a[2] < -1 || b[2] < -1) continue;
      const dx = b[0] - a[0], dy = b[1] - a[1];
      const t = Math.max(0, Math.min(1, ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy || 1)));
      const distance = Math.hypot(a[0] + t * dx - px, a[1] + t * dy - py);
      const depth = a[2] + t * (b[2] - a[2]);
      if (distance < bestDistance - 0.5 || (distance <= bestDistance + 0.5 && depth < bestDepth)) {
        best = drawnOwners[k];
        bestDistance = Math.min(distance, bestDistance);
        bestDepth = depth;
      }
    }
    if (best !== null) return best;
    const raycaster = new THREE.Raycaster();
    raycaster.setFromCamera(new THREE.Vector2((px / box.width) * 2 - 1, -(py / box.height) * 2 + 1), camera);
    const { origin, direction } = raycaster.ray;
    let nearest = Infinity;
    for (let s = 0; s < sections.count; ++s) {
      const n = new THREE.Vector3().fromArray(sections.normals, 3 * s);
      const c = new THREE.Vector3().fromArray(sections.centres, 3 * s);
      const facing = n.dot(direction);
      if (Math.abs(facing) < 1e-9) continue;
      const t = c.clone().sub(origin).dot(n) / facing;
      if (t <= 0 || t >= nearest) continue;
      if (origin.clone().addScaledVector(direction, t).distanceTo(c) <= 1.2 * sections.radius(s)) {
        nearest = t;
        best = s;
      }
    }
    return best;
  };
  let pressed = null;
  canvas.addEventListener('pointerdown', (event) => { pressed = [event.clientX, event.clientY]; });
  canvas.addEventListener('pointerup', (event) => {
    // A click, not the end of a drag that orbits the view.
    if (!pressed || Math.hypot(event.clientX - pressed[0], event.clientY - pressed[1]) > 4) return;
    const box = canvas.getBoundingClientRect();
    const s = pickAt(event.clientX - box.left, event.clientY - box.top, box);
    if (s !== null) pick(sections.instances[s], 'view');
  });

  // For the page's own checks: where a drawn section's loops lie on the canvas (CSS pixels from its corner).
  window.sectionView = {
    drawnSections: () => drawn.map((s) => sections.instances[s]),
    screenPoints: (instance) => {
      const s = sections.byInstance.get(instance);
      const box = canvas.getBoundingClientRect();
      const points = [], v = new THREE.Vector3();
      if (s === undefined) return points;
      const model = [];
      sections.segments(s, false, model, null, null);
      for (let k = 0; k < model.length; k += 3) points.push(screenOf(model[k], model[k + 1], model[k + 2], box, v));
      return points;
    },
  };

  viewWhole();
  redraw();
  // The drawing is there when some pixel differs from the background.
  const gl = renderer.getContext();
  const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
  const pixels = new Uint8Array(width * height * 4);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  const [r, g, b] = [background.r, background.g, background.b].map((c) => Math.round(c * 255));
  let differ = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) ++differ;
  }
  canvas.dataset.drawnPixels = String(differ);
  if (differ > 0) canvas.dataset.ready = 'true';
}

// A request that the page's policy blocked (none should ever be made) is noted on the page's root element.
document.addEventListener('securitypolicyviolation', (event) => {
  const root = document.documentElement;
  root.dataset.blockedRequests = String(Number(root.dataset.blockedRequests || 0) + 1);
  root.dataset.blocked = `${root.dataset.blocked || ''} ${event.blockedURI}`.trim();
});

function readJson(id, fallback) {
  const element = document.getElementById(id);
  return element ? JSON.parse(element.textContent) : fallback;
}

function start() {
  const canvas = document.getElementById('view-3d');
  let data = null, sections = new Sections(null), rows = [];
  try {
    rows = readJson('table-data', []);
    data = readJson('view-data', null);
    sections = new Sections(data && data.sections);
  } catch (error) {
    if (canvas) canvas.dataset.error = String(error && error.message ? error.message : error);
  }
  startTable(rows, sections, data ? data.sharedExtent : 0);
  startPlot(rows);
  if (!canvas || !data || canvas.dataset.error) return;
  try {
    startView(canvas, data, sections);
  } catch (error) {
    canvas.dataset.error = String(error && error.message ? error.message : error);
    const note = document.getElementById('view-note');
    if (note) note.textContent = 'The 3D view cannot be shown here: ' + canvas.dataset.error;
  }
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
