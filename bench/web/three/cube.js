// The three.js peer of the page benchmark: the recipe a page author would pick instead of the
// program, a textured spinning cube with the same logo through three's own loader, bundled and
// minified from npm's three as a build would ship it. Counts its frames in window.peer.
import * as THREE from 'three';

// The same view as the program: 45 degree field, 640 x 480, the cube of side 2 five units away.
const renderer = new THREE.WebGLRenderer({ canvas: document.getElementById('canvas'), antialias: false });
renderer.setPixelRatio(1);
renderer.setSize(640, 480, false);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(45, 640 / 480, 0.1, 100);
camera.position.z = 5;

let logoShown = false;
const logo = new THREE.TextureLoader().load('logo.bmp', () => { logoShown = true; },
  undefined, () => { peer.failure = 'no logo.bmp'; });
logo.colorSpace = THREE.SRGBColorSpace;
const cube = new THREE.Mesh(new THREE.BoxGeometry(2, 2, 2), new THREE.MeshBasicMaterial({ map: logo }));
cube.rotation.order = 'XYZ';
scene.add(cube);

// The program's turn: X always, Y once X has passed 100 degrees, Z once Y has.
const step = (degrees) => (degrees + 0.5 >= 360 ? degrees + 0.5 - 360 : degrees + 0.5);
let x = 0, y = 0, z = 0, turningY = false, turningZ = false;

renderer.setAnimationLoop(() => {
  cube.rotation.set(THREE.MathUtils.degToRad(x), THREE.MathUtils.degToRad(y), THREE.MathUtils.degToRad(z));
  renderer.render(scene, camera);
  x = step(x);
  turningY = turningY || x > 100;
  if (turningY) { y = step(y); turningZ = turningZ || y > 100; }
  if (turningZ) z = step(z);
  ++peer.frames;
  if (logoShown && peer.firstFrameTime === null) peer.firstFrameTime = performance.now();
});
