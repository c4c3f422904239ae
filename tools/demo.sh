#!/usr/bin/env bash
# A scripted tour of kestl in a throwaway HOME: nothing of the real HOME is touched.
# Usage: tools/demo.sh path/to/kestl
set -euo pipefail
kestl=$(realpath "${1:?usage: tools/demo.sh path/to/kestl}")

demo_root=$(mktemp -d)
trap 'rm -rf -- "$demo_root"' EXIT
export HOME="$demo_root/home"
mkdir -p "$HOME"
cd "$HOME"
export GIT_CONFIG_GLOBAL="$demo_root/gitconfig" GIT_CONFIG_NOSYSTEM=1
git config --global user.name "Kestl Demo"
git config --global user.email "demo@example.com"
git config --global init.defaultBranch main
unset XDG_CONFIG_HOME

# Shows a command as typed, then runs it; a failing step does not end the tour.
step() {
  printf '\n\033[1m$ kestl %s\033[0m\n' "$*"
  "$kestl" "$@" || printf '(exit status %d)\n' "$?"
}

echo "Throwaway HOME: $HOME"
step --version
step init
step repo path
echo
echo "config.toml:"
cat "$HOME/.config/kestl/config.toml"
echo
echo "Some dotfiles to manage:"
mkdir -p "$HOME/.config/nvim"
printf 'alias ll="ls -l"\n' >"$HOME/.bashrc"
printf 'set number\n' >"$HOME/.config/nvim/init.vim"
printf '[user]\n  name = Demo\n' >"$HOME/.gitconfig"
step add .bashrc .gitconfig
step add .config/nvim
echo
echo "~/.bashrc -> $(readlink "$HOME/.bashrc")"
step status --all
step unlink .bashrc --force
step status
step apply
step status --json
step source-path .config/nvim/init.vim
step restore .gitconfig --force
echo
echo "A machine-specific variant of .bashrc in a profile:"
step profile create work --description "Office laptop"
step profile add no-profile --to work -f .bashrc
printf 'alias ll="ls -la"  # the work variant\n' >"$HOME/.dotfiles/profiles/work/.bashrc"
step profile list --long
step profile set work
echo
echo "~/.bashrc -> $(readlink "$HOME/.bashrc")"
step list
step profile unset
echo
echo "~/.bashrc -> $(readlink "$HOME/.bashrc")"
step group create shell --files .bashrc .config/nvim
step group list
step list --tree
step stats
printf 'set -o vi\n' >"$HOME/.inputrc"
step suggest
step info credits
step cat .bashrc
step backup --output "$demo_root/backups/dotfiles.tar.gz"
echo "$(tar -tzf "$demo_root/backups/dotfiles.tar.gz" | wc -l) entries, mode $(stat -c %a "$demo_root/backups/dotfiles.tar.gz")"
echo
echo "A secret: kept out of git, carried in an encrypted bundle (gpg asks for the passphrase;"
echo "here a throwaway gpg home takes it from a file):"
export GNUPGHOME="$demo_root/gnupg"
mkdir -m 700 "$GNUPGHOME"
printf 'demo passphrase\n' >"$GNUPGHOME/passphrase"
printf 'allow-loopback-pinentry\n' >"$GNUPGHOME/gpg-agent.conf"
printf 'pinentry-mode loopback\npassphrase-file %s\n' "$GNUPGHOME/passphrase" >"$GNUPGHOME/gpg.conf"
mkdir -p "$HOME/.ssh"
printf 'demo-token-%s\n' "$RANDOM" >"$HOME/.ssh/demo_token"
step secret add .ssh/demo_token
step secret list
echo ".gitignore: $(tr '\n' ' ' <"$HOME/.dotfiles/.gitignore")"
rm "$HOME/.ssh/demo_token"
step secret decrypt
echo "~/.ssh/demo_token: $(cat "$HOME/.ssh/demo_token")"
step doctor
gpgconf --kill gpg-agent 2>/dev/null || true
step init --repo /tmp/elsewhere
step repo --help
printf '\n\033[1m$ kestl completions bash > kestl.bash\033[0m\n'
"$kestl" completions bash >"$demo_root/kestl.bash"
echo "$(wc -l <"$demo_root/kestl.bash") lines of bash completion; install with:"
echo "  kestl completions bash >> ~/.bash_completion"
step completions tcsh
echo
echo "Two machines in step through a bare repository on the local disk:"
remote="$demo_root/remote.git"
git init -q --bare "$remote"
git -C "$HOME/.dotfiles" remote add origin "$remote"
printf '\n\033[1m$ git -C ~/.dotfiles push -u origin main   # the first push, made once by hand\033[0m\n'
git -C "$HOME/.dotfiles" push -q -u origin main
printf 'export EDITOR=vim\n' >"$HOME/.profile"
step add .profile
step sync
step snapshot --output "$demo_root/bootstrap.sh"
( # a fresh machine for the script; HOME is machine A's again after the parenthesis
  export HOME="$demo_root/fresh"
  mkdir -p "$HOME"
  printf '\nThe script run on a fresh machine, HOME=%s:\n' "$HOME"
  PATH="$(dirname "$kestl"):$PATH" bash "$demo_root/bootstrap.sh" || printf '(exit status %d)\n' "$?"
  echo "~/.bashrc -> $(readlink "$HOME/.bashrc"); ~/.ssh/demo_token: $(cat "$HOME/.ssh/demo_token")"
)
machine_a=$HOME
export HOME="$demo_root/machine-b"
mkdir -p "$HOME"
cd "$HOME"
echo
echo "Machine B, HOME=$HOME:"
step import "$remote"
echo "~/.profile -> $(readlink "$HOME/.profile")"
printf 'export PAGER=less\n' >>"$HOME/.dotfiles/common/.profile"
step git status
step sync
export HOME=$machine_a
cd "$HOME"
echo
echo "Back on machine A:"
step sync
echo "~/.profile now reads: $(tr '\n' ' ' <"$HOME/.profile")"
echo
echo "Tour finished; the throwaway HOME is removed."
