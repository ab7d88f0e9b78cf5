// Debian's Chromium, headless, as the page's tests, its pictures (scripts/web-shots.mjs) and its
// benchmark start it: one list of flags. As root it needs --no-sandbox; this machine's closed
// network refuses what Chromium would fetch for itself; WebGL is drawn in software.
export const chromiumPath = '/usr/bin/chromium';

const flags = [
  '--no-sandbox',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

// A headless Chromium with its own profile folder; `args` adds flags, `options` goes to
// puppeteer's launch as it is.
export async function launchChromium({ profile, args = [], ...options }) {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: [...flags, ...args],
    ...options,
  });
}
