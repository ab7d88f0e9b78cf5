// Debian's Firefox ESR, headless, as the page's tests and benchmark start it, driven by
// puppeteer-core over WebDriver BiDi (no geckodriver). Its WebGL 2 in a headless browser needs
// both MOZ_WEBGL_FORCE_EGL and webgl.force-enabled; `prefs` add to those (a device pixel
// ratio, less motion, WebGL or JavaScript off), as WebDriver BiDi cannot ask for them.
export const firefoxPath = '/usr/bin/firefox-esr';

const basePrefs = {
  'webgl.force-enabled': true,
  // This machine's closed network: nothing fetched for the browser itself.
  'app.update.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
};

export async function launchFirefox({ profile, prefs = {}, args = [], ...options }) {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: profile,
    env: { ...process.env, HOME: profile, MOZ_WEBGL_FORCE_EGL: '1' },
    extraPrefsFirefox: { ...basePrefs, ...prefs },
    args,
    ...options,
  });
}
