# Installs the Debian packages given when any of them is missing: as root
# with apt-get, else with sudo where there is one. Without either it names
# the packages to ask for and stops.
install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo > /dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo -n"
    elif command -v sudo > /dev/null && [ -t 0 ]; then
      sudo=sudo
    else
      echo "missing Debian packages: ${missing[*]}" >&2
      echo "ask the administrator to run: apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
