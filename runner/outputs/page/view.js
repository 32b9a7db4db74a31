// The interactive parts of index.html: the 3D view of the body, the centerline and every section loop, the link
// between the view, the table and the plot (a section picked in one is shown picked in all), and the scale toggle
// of the section pictures. Bundled with three.js into one script that the page carries inline, so that the page
// needs no network.
//
// The page provides <script type="application/json" id="view-data"> with the geometry in model space (mm):
// body: {positions, normals, indices} as base64 little-endian Float32 / Uint32 arrays; centerline: base64 Float32
// points; sections: [{instance, sketch, loops: [{kind: "region" | "other" | "open", closed, points}]}].
// The canvas gets data-ready="true" once it has drawn the body and the sections and the drawing is not blank,
// or data-error with the reason when it cannot draw.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const kLoopColors = { region: 0x1f4e79, other: 0x595959, open: 0xe36c09 };
const kPickedColor = 0xd62728;
const kBackground = 0xf4f6f8;

function decode(base64, Type) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new Type(bytes.buffer, 0, bytes.byteLength / Type.BYTES_PER_ELEMENT);
}

// Marks the section picked in the table, the plot and the view.
const pickers = [];
function pick(instance) {
  for (const picker of pickers) picker(instance);
}

function linkTableAndPlot() {
  // A row's instance is its first cell.
  document.querySelectorAll('#sections tbody tr').forEach((row) => {
    row.dataset.section = row.cells[0].textContent.trim();
    row.addEventListener('click', () => pick(Number(row.dataset.section)));
  });
  document.querySelectorAll('#area-plot [data-section]').forEach((mark) => {
    mark.addEventListener('click', () => pick(Number(mark.dataset.section)));
  });
  pickers.push((instance) => {
    document.querySelectorAll('[data-section]').forEach((element) => {
      element.classList.toggle('picked', Number(element.dataset.section) === instance);
    });
  });
}

function linkScaleToggle() {
  const toggle = document.getElementById('shared-scale');
  if (!toggle) return;
  const apply = () => {
    document.querySelectorAll('svg.picture').forEach((svg) => {
      svg.setAttribute('viewBox', toggle.checked ? svg.dataset.shared : svg.dataset.own);
    });
  };
  toggle.addEventListener('change', apply);
  apply();
}

function lineOf(points, closed, color) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(points, 3));
  const material = new THREE.LineBasicMaterial({ color });
  return closed ? new THREE.LineLoop(geometry, material) : new THREE.Line(geometry, material);
}

function startView(canvas, data) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(kBackground);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x8090a0, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.2);
  scene.add(sun);

  const everything = new THREE.Group();
  scene.add(everything);
  if (data.body && data.body.indices) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(decode(data.body.positions, Float32Array), 3));
    geometry.setAttribute('normal', new THREE.BufferAttribute(decode(data.body.normals, Float32Array), 3));
    geometry.setIndex(new THREE.BufferAttribute(decode(data.body.indices, Uint32Array), 1));
    const material = new THREE.MeshStandardMaterial({
      color: 0xb8c2d0, metalness: 0.1, roughness: 0.7, transparent: true, opacity: 0.35, depthWrite: false,
      side: THREE.DoubleSide,
    });
    everything.add(new THREE.Mesh(geometry, material));
  }
  if (data.centerline) everything.add(lineOf(decode(data.centerline, Float32Array), false, 0x222222));

  const loopsOf = new Map();  // instance -> its loop objects
  for (const section of data.sections || []) {
    const group = new THREE.Group();
    for (const loop of section.loops) {
      const line = lineOf(decode(loop.points, Float32Array), loop.closed, kLoopColors[loop.kind]);
      line.userData = { instance: section.instance, color: kLoopColors[loop.kind] };
      group.add(line);
    }
    loopsOf.set(section.instance, group.children);
    everything.add(group);
  }

  // The camera looks at the whole model from a corner, with z up as in the model.
  const bounds = new THREE.Box3().setFromObject(everything);
  const sphere = bounds.getBoundingSphere(new THREE.Sphere());
  const radius = Math.max(sphere.radius, 1e-6);
  const camera = new THREE.PerspectiveCamera(40, canvas.clientWidth / canvas.clientHeight, radius / 100, radius * 100);
  camera.up.set(0, 0, 1);
  camera.position.copy(sphere.center).add(new THREE.Vector3(1.2, -1.6, 1.0).multiplyScalar(radius * 1.5));
  sun.position.copy(camera.position);
  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(sphere.center);
  controls.update();

  const render = () => {
    sun.position.copy(camera.position);
    renderer.render(scene, camera);
  };
  controls.addEventListener('change', render);
  window.addEventListener('resize', () => {
    renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
    camera.aspect = canvas.clientWidth / canvas.clientHeight;
    camera.updateProjectionMatrix();
    render();
  });

  pickers.push((instance) => {
    for (const [key, lines] of loopsOf) {
      for (const line of lines) line.material.color.setHex(key === instance ? kPickedColor : line.userData.color);
    }
    render();
  });
  const raycaster = new THREE.Raycaster();
  raycaster.params.Line.threshold = radius / 60;
  let pressed = null;
  canvas.addEventListener('pointerdown', (event) => { pressed = [event.clientX, event.clientY]; });
  canvas.addEventListener('pointerup', (event) => {
    // A click, not the end of a drag that orbits the view.
    if (!pressed || Math.hypot(event.clientX - pressed[0], event.clientY - pressed[1]) > 4) return;
    const box = canvas.getBoundingClientRect();
    const at = new THREE.Vector2(((event.clientX - box.left) / box.width) * 2 - 1,
                                 -((event.clientY - box.top) / box.height) * 2 + 1);
    raycaster.setFromCamera(at, camera);
    const lines = [...loopsOf.values()].flat();
    const hit = raycaster.intersectObjects(lines, false)[0];
    if (hit) {
      pick(hit.object.userData.instance);
      const row = document.querySelector(`#sections tbody tr[data-section="${hit.object.userData.instance}"]`);
      if (row) row.scrollIntoView({ block: 'nearest' });
    }
  });

  render();
  // The drawing is there when some pixel differs from the background.
  const gl = renderer.getContext();
  const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
  const pixels = new Uint8Array(width * height * 4);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  const background = new THREE.Color(kBackground);
  const [r, g, b] = [background.r, background.g, background.b].map((c) => Math.round(c * 255));
  let drawn = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) ++drawn;
  }
  canvas.dataset.drawnPixels = String(drawn);
  if (drawn > 0 && loopsOf.size === (data.sections || []).length) canvas.dataset.ready = 'true';
}

// A request that the page's policy blocked (none should ever be made) is noted on the page's root element.
document.addEventListener('securitypolicyviolation', (event) => {
  const root = document.documentElement;
  root.dataset.blockedRequests = String(Number(root.dataset.blockedRequests || 0) + 1);
  root.dataset.blocked = `${root.dataset.blocked || ''} ${event.blockedURI}`.trim();
});

function start() {
  linkTableAndPlot();
  linkScaleToggle();
  const canvas = document.getElementById('view-3d');
  const source = document.getElementById('view-data');
  if (!canvas || !source) return;
  try {
    startView(canvas, JSON.parse(source.textContent));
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
